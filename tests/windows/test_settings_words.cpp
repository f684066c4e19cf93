// The action words of the settings window's combo boxes and the text under
// the quarantine's size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pel_error.h"
#include "tests/base/thrown_text.h"
#include "windows/quarantine_size_text.h"
#include "windows/settings_actions.h"

namespace {

using namespace pel::settings_actions;

struct action_case_t {
    const char* stored;
    const char* shown;
    const char* stored_back;
};

TEST(SettingsWords, EveryStoredSpellingIsShownAndStoredBackInOneSpelling) {
    const std::vector<action_case_t> cases = {
        {"pass", "ignore", "pass"},       {"ignore", "ignore", "pass"},       {"IGNORE", "ignore", "pass"},
        {"report", "report", "report"},   {"Report", "report", "report"},     {"move", "move", "move"},
        {"Quarantine", "move", "move"},   {"truncate", "delete", "truncate"}, {"delete", "delete", "truncate"},
        {"remove", "delete", "truncate"}, {"Cure", "cure", "cure"},
    };
    for (const action_case_t& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string shown = action_to_combo(c.stored);
        EXPECT_EQ(c.shown, shown);
        // The combo box hands its untranslated term back, capitalised where
        // the translator's vocabulary spells it so.
        EXPECT_EQ(c.stored_back, combo_to_action(shown));
        std::string capital = shown;
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        EXPECT_EQ(c.stored_back, combo_to_action(capital));
    }
}

TEST(SettingsWords, UnknownWordsAreRefusedWithTheirOwnText) {
    EXPECT_EQ("unknown action:Zap for combobox", thrown_text<pel::pel_error_t>([] { action_to_combo("Zap"); }));
    EXPECT_EQ("unknown action: for combobox", thrown_text<pel::pel_error_t>([] { action_to_combo(""); }));
    EXPECT_EQ("unknown combobox action:zap for config", thrown_text<pel::pel_error_t>([] { combo_to_action("Zap"); }));
    // A combo box with no active row has no word.
    EXPECT_EQ("unknown combobox action: for config", thrown_text<pel::pel_error_t>([] { combo_to_action(""); }));
}

TEST(SettingsWords, EachKindOfThreatOffersItsOwnList) {
    EXPECT_EQ((words_t{"report", "cure", "move", "delete"}), infected_words());
    EXPECT_EQ((words_t{"report", "move", "delete"}), incurable_words());
    EXPECT_EQ((words_t{"report", "move", "delete", "ignore"}), other_words());
}

TEST(SettingsWords, QuarantineSizeIsTheShareOfTheFreeSpaceWithOneDecimal) {
    const uint64_t gib = 1024ULL * 1024 * 1024;
    EXPECT_EQ("5.0 GB", pel::quarantine_size_text(10 * gib, 50));
    // A unit is used only for counts strictly above it.
    EXPECT_EQ("1024.0 MB", pel::quarantine_size_text(10 * gib, 10));
    EXPECT_EQ("0.0 bytes", pel::quarantine_size_text(10 * gib, 0));
    EXPECT_EQ("0.0 bytes", pel::quarantine_size_text(0, 100));
    // Cut, not rounded: 0.39 GiB is shown in MB.
    EXPECT_EQ("409.5 MB", pel::quarantine_size_text(gib, 40));
}

} // namespace
