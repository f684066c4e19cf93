/*
 * Checks that open_url runs the first opener that applies, found through PATH, with the URL passed
 * as a single untouched argument, and that it logs the command. Each opener is a small shell
 * script in a temporary directory. It records its name and arguments in a file named from
 * KAVEX_TEST_OPENED, and opened_with polls that file until an END line appears. env_guard_t sets
 * the session variables for each case and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/open_url.h"
#include "base/temp_dir.h"
#include "eventually.h"
#include "log_capture.h"

namespace {

// A stand-in opener: writes its own name and each argument on a line, then
// "END" once everything is written.
void make_opener(const temp_dir_t& bin, const std::string& name) {
    // The script writes its basename and then each argument, quoted, on its own line into
    // "$KAVEX_TEST_OPENED.part". It appends END last, so a partly written record never passes for
    // a finished one.
    const std::string path = bin / name;
    write_text(path,
               "#!/bin/sh\n"
               "{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > "
               "\"$KAVEX_TEST_OPENED.part\"\n"
               "printf 'END\\n' >> \"$KAVEX_TEST_OPENED.part\"\n");
    // Executable, so a PATH lookup can run it.
    chmod(path.c_str(), 0755);
}

// Waits for the stand-in to finish writing; nothing when it did not.
std::vector<std::string> opened_with(const std::string& out) {
    const std::string part = out + ".part";
    std::string text;
    // The opener may still be running when open_url returns, so the read is retried until the
    // record ends in "END\n". The size check comes before compare so a short text is never read
    // out of range.
    const bool ended = kavex_test::eventually([&] {
        text = read_text(part);
        return text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0;
    });
    if (!ended) {
        ADD_FAILURE() << "the opener did not end its record: " << text;
        return {};
    }
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Every line the script prints ends in '\n', so splitting on it leaves no trailing fragment.
    for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // Drops the END line. The wait above guarantees that it is there.
    lines.pop_back();
    return lines;
}

struct opener_case_t {
    // A space-separated list. kde_full set to nullptr leaves KDE_FULL_SESSION unset. logged is the
    // start of the log line, before the URL in single quotes.
    const char* installed; // the stand-ins on the search path
    const char* kde_full;
    const char* gnome_id;
    std::vector<std::string> argv;
    const char* logged;
};

// Quotes, a blank, $(...) and ';' would split the URL or run a command if it passed unquoted
// through a shell, so it must reach the opener as one argument.
const std::string tricky_url = "http://example.org/a'b c\"d $(touch x);e";

TEST(OpenUrl, UrlIsOneArgumentOfTheFirstOpenerThatApplies) {
    // If xdg-open is found it wins even in a KDE session. Without it, KDE_FULL_SESSION=true picks
    // kfmclient openURL. With that variable unset, a GNOME session id picks gnome-open.
    const opener_case_t cases[] = {
        {"xdg-open kfmclient gnome-open", "true", "id", {"xdg-open", tricky_url}, "running:xdg-open '"},
        {"kfmclient gnome-open", "true", "id", {"kfmclient", "openURL", tricky_url}, "running:kfmclient openURL '"},
        {"kfmclient gnome-open", nullptr, "id", {"gnome-open", tricky_url}, "running:gnome-open '"},
    };
    for (const opener_case_t& c : cases) {
        SCOPED_TRACE(c.installed);
        temp_dir_t bin;
        std::string names = c.installed;
        for (std::string::size_type start = 0, end; start < names.size(); start = end + 1) {
            end = names.find(' ', start);
            if (end == std::string::npos)
                end = names.size();
            make_opener(bin, names.substr(start, end - start));
        }
        env_guard_t env;
        // PATH names only the temporary directory, so only the scripts can be found.
        env.set("PATH", bin.path());
        env.set("KAVEX_TEST_OPENED", bin / "opened");
        env.unset("DESKTOP_SESSION");
        if (c.kde_full)
            env.set("KDE_FULL_SESSION", c.kde_full);
        else
            env.unset("KDE_FULL_SESSION");
        env.set("GNOME_DESKTOP_SESSION_ID", c.gnome_id);

        kavex_test::log_capture log(7);
        pel_utils::open_url(tricky_url);
        EXPECT_EQ(c.argv, opened_with(bin / "opened"));
        // The command is logged at level 6 with the URL in single quotes.
        EXPECT_TRUE(log.has(6, std::string(c.logged) + tricky_url + "'"));
    }
}

// kfmclient and gnome-open are installed but neither session variable names them, and xdg-open is
// missing. The call only logs a level-4 warning, and no record file is ever created.
TEST(OpenUrl, WithoutAnyOpenerNothingStarts) {
    temp_dir_t bin;
    make_opener(bin, "kfmclient");
    make_opener(bin, "gnome-open");
    env_guard_t env;
    env.set("PATH", bin.path());
    env.set("KAVEX_TEST_OPENED", bin / "opened");
    env.unset("KDE_FULL_SESSION");
    env.unset("GNOME_DESKTOP_SESSION_ID");
    env.set("DESKTOP_SESSION", "xfce");

    kavex_test::log_capture log(7);
    pel_utils::open_url("http://example.org/");
    EXPECT_TRUE(log.has(4, "unknown session, xdg-open not found"));
    EXPECT_FALSE(exists_lstat(bin / "opened.part"));
}

} // namespace
