/*
 * Tests lang_t::set_lang, which turns a language name into an index and rewrites LANG for programs
 * started later. Each case first clears LC_ALL, LC_CTYPE, LC_MESSAGES and LANGUAGE, which would
 * otherwise outrank LANG, and then sets or unsets LANG. It calls set_lang and checks the returned
 * and active index, whether an "invalid value" warning was logged, and LANG both in this process
 * and in a spawned printenv. TearDown puts the locale and text domain back, so one case does not
 * carry into the next.
 */
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <libintl.h>

#include <clocale>
#include <string>

#include <glib.h>

#include "base/env_guard.h"
#include "desktop/lang.h"
#include "log_capture.h"

namespace {

// Marks a table entry in which LANG is absent, either before or after the call.
const char* const unset = nullptr;

// The LANG that a program started now sees; null when it has none.
std::pair<bool, std::string> child_lang() {
    gchar* argv[] = {const_cast<gchar*>("printenv"), const_cast<gchar*>("LANG"), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    EXPECT_TRUE(
        g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status, nullptr));
    std::string text = out ? out : "";
    g_free(out);
    // printenv ends its output with a line feed, which would spoil the comparison.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return {status == 0, text};
}

class Lang : public ::testing::Test {
protected:
    void SetUp() override {
        env_.unset("LC_ALL");
        env_.unset("LC_CTYPE");
        env_.unset("LC_MESSAGES");
        env_.unset("LANGUAGE");
    }
    void TearDown() override {
        // set_lang changes the process-wide locale and text domain; both go back to C and the
        // default domain "messages".
        std::setlocale(LC_ALL, "C");
        textdomain("messages");
    }
    env_guard_t env_;
};

struct lang_case_t {
    const char* name;
    const char* lang_before;
    int index;
    const char* lang_after;
    bool invalid;
};

// Named languages give a fixed LANG whatever came before, e.g. "Russian" gives 2 and ru_RU.UTF8.
// "default" keeps the language and territory but forces UTF-8: de_DE.ISO-8859-1 becomes
// de_DE.UTF-8, pt_BR becomes pt_BR.UTF-8, and an unset LANG stays unset. "", "klingon" and
// "russian " with its trailing space act as default and log a warning.
const lang_case_t lang_cases[] = {
    {"Russian", "en_US.ISO-8859-1", 2, "ru_RU.UTF8", false},
    {"RUSSIAN", unset, 2, "ru_RU.UTF8", false},
    {"russian", "C", 2, "ru_RU.UTF8", false},
    {"French", unset, 3, "fr_FR.UTF8", false},
    {"ENGLISH", "de_DE.UTF-8", 1, "en", false},
    {"default", "de_DE.ISO-8859-1", 0, "de_DE.UTF-8", false},
    {"Default", "pt_BR", 0, "pt_BR.UTF-8", false},
    {"default", "C", 0, "C.UTF-8", false},
    {"default", unset, 0, unset, false},
    {"", "de_DE.ISO-8859-1@euro", 0, "de_DE.UTF-8", true},
    {"klingon", unset, 0, unset, true},
    {"russian ", "C", 0, "C.UTF-8", true},
};

TEST_F(Lang, NameSelectsEntryAndLangOfChildren) {
    for (const lang_case_t& c : lang_cases) {
        SCOPED_TRACE(std::string("'") + c.name + "' with LANG " + (c.lang_before ? c.lang_before : "(unset)"));
        env_guard_t env;
        if (c.lang_before)
            env.set("LANG", c.lang_before);
        else
            env.unset("LANG");
        kavex_test::log_capture log(7);
        EXPECT_EQ(c.index, pel::lang_t::set_lang(c.name));
        EXPECT_EQ(c.index, pel::lang_t::act_lang());
        EXPECT_EQ(c.invalid, log.has(4, "language: invalid value"));

        // Checked again in a spawned child, so the rewrite must reach the environment that
        // children inherit.
        const char* now = std::getenv("LANG");
        EXPECT_EQ(c.lang_after != nullptr, now != nullptr);
        const std::pair<bool, std::string> child = child_lang();
        EXPECT_EQ(c.lang_after != nullptr, child.first);
        if (c.lang_after) {
            EXPECT_EQ(c.lang_after, std::string(now ? now : ""));
            EXPECT_EQ(c.lang_after, child.second);
        }
    }
}

// The locale is taken from LANG=C before LANG is rewritten: setlocale still reports "C" while LANG
// already reads C.UTF-8.
TEST_F(Lang, LocaleComesFromTheEnvironmentBeforeLangIsRewritten) {
    env_guard_t env;
    env.set("LANG", "C");
    pel::lang_t::set_lang("default");
    EXPECT_STREQ("C", std::setlocale(LC_ALL, nullptr));
    EXPECT_STREQ("C.UTF-8", std::getenv("LANG"));
}

// LANGUAGE picks the catalogue while LANG stays C.UTF-8; for "de" the expected text is the message
// id itself, that is, no translation.
TEST_F(Lang, TextDomainReadsTheInstalledCatalogues) {
    const std::string locale_dir = KAVEX_STAGING_ROOT "/opt/kavex/doc/locale";
    const std::pair<const char*, const char*> catalogues[] = {
        {"en", "English"}, {"ru", "Russian"}, {"fr", "French"}, {"de", "cur_lang"}};
    for (const auto& c : catalogues) {
        SCOPED_TRACE(c.first);
        env_guard_t env;
        env.set("LANG", "C.UTF-8");
        env.set("LANGUAGE", c.first);
        EXPECT_EQ(0, pel::lang_t::set_lang("default"));
        EXPECT_STREQ("kavex-pel", textdomain(nullptr));
        EXPECT_EQ(locale_dir, bindtextdomain("kavex-pel", nullptr));
        EXPECT_STREQ(c.second, gettext("cur_lang"));
    }
}

} // namespace
