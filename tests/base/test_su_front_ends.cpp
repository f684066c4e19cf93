/*
 * Checks the shell quoting helpers and the table of su front ends. Quoted words are sent through
 * /bin/sh and must come back whole. Rows are chosen by su type, desktop and what is installed, and
 * each table looks them up only once, through which and kde4-config under a time bound. Formats,
 * package lists and the argument vectors that wrap a command are checked per row. su_stand_ins_t
 * installs the chosen programs, records their calls and gives witness files that appear only if
 * injected shell code ran.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/pel_system.h"
#include "base/shell_quote.h"
#include "base/su_front_ends.h"
#include "hung_processes.h"
#include "log_capture.h"
#include "su_stand_ins.h"

using kavex_test::su_stand_ins_t;

namespace {

// Text that a shell would act on in every way it can, as a file name.
std::string hostile_name(const su_stand_ins_t& s) {
    // Each $(...), backquote and ';' would create its own witness file if a shell ran it, so an
    // absent witness shows the name stayed text.
    return "it's a \"file\" $(/usr/bin/touch " + s.witness("subst") + ") `/usr/bin/touch " + s.witness("backquote") +
           "`  two  blanks\nnew line; /usr/bin/touch " + s.witness("semicolon") +
           " | & > < * ? ~ \\ # '$HOME' \"$HOME\" -";
}

std::vector<std::string> run_in_shell(const std::string& line) {
    // printf repeats '%s\0' for each word the shell made of line, so the output lists the parsed
    // words ended by NULs.
    std::string out = pel::get_output("/bin/sh", {"sh", "-c", "printf '%s\\0' " + line});
    std::vector<std::string> words;
    std::string::size_type start = 0, end;
    while ((end = out.find('\0', start)) != std::string::npos) {
        words.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

} // namespace

TEST(ShellQuote, EveryWordComesBackWhole) {
    // Nothing installed: s only supplies witness paths.
    su_stand_ins_t s({});
    const std::vector<std::string> words = {"",      "plain", "a b",       "'",  "''", "a'b", "\"",
                                            "$(id)", "`id`",  "new\nline", "\\", "-x", "*",   hostile_name(s)};
    // shell_join must give back the whole list in order, the empty word included, and shell_quote
    // each word as exactly one.
    EXPECT_EQ(run_in_shell(pel_utils::shell_join(words)), words);
    for (const auto& w : words)
        EXPECT_EQ(run_in_shell(pel_utils::shell_quote(w)), std::vector<std::string>{w});
    for (const char* w : {"subst", "backquote", "semicolon"})
        EXPECT_FALSE(exists_lstat(s.witness(w))) << w;
}

TEST(ShellQuote, Texts) {
    EXPECT_EQ(pel_utils::shell_quote(""), "''");
    // Each single quote becomes '\'': the quote closes, an escaped quote follows, and the quote
    // reopens.
    EXPECT_EQ(pel_utils::shell_quote("a'b"), "'a'\\''b'");
    EXPECT_EQ(pel_utils::shell_join({"rm", "-f", "/tmp/a b"}), "'rm' '-f' '/tmp/a b'");
    // An empty list joins to nothing, not to ''.
    EXPECT_EQ(pel_utils::shell_join({}), "");
}

// Which row a desktop and su type lead to, given what is installed.
TEST(SuFrontEnds, RowChoice) {
    const std::vector<std::string> all = {"kdesu", "kdesudo", "gksu", "gksudo", "beesu", "xterm"};
    struct case_t {
        std::vector<std::string> installed;
        int desktop;
        int su_type;
        // Rows: 0 kdesu, 1 kdesudo, 2 gksu, 3 gksudo, 4 and 5 beesu, 6 and 7 xterm; even rows
        // serve su type 1 and odd rows type 2.
        int row; // -1: none
    } cases[] = {
        {all, 1, 1, 0},
        {all, 1, 2, 1},
        {all, 2, 1, 2},
        {all, 2, 2, 3},
        {all, 0, 1, 0},
        {all, 3, 2, 1},
        {{"gksudo", "kdesudo", "xterm"}, 2, 2, 3},
        {{"kdesudo", "xterm"}, 2, 2, 1}, // a KDE row comes before the terminal
        {{"gksu", "beesu", "xterm"}, 0, 1, 2},
        {{"gksu", "beesu", "xterm"}, 1, 1, 2},
        {{"beesu", "xterm"}, 3, 1, 4},
        {{"beesu", "xterm"}, 2, 2, 5},
        {{"xterm"}, 0, 1, 6},
        {{"xterm"}, 1, 2, 7},
        {{"gksu", "kdesu"}, 2, 2, -1},
        {{"gksudo"}, 0, 1, -1},
        {{}, 2, 1, -1},
    };
    // With kdesudo and xterm, desktop 2 and type 2, gksudo is absent, so kdesudo's row 1 wins over
    // xterm's row 7.
    for (const auto& c : cases) {
        su_stand_ins_t s(c.installed);
        pel::su_front_ends_t table(false);
        const int row = table.choose(c.su_type, c.desktop);
        std::string what =
            "desktop " + std::to_string(c.desktop) + " type " + std::to_string(c.su_type) + " installed:";
        for (const auto& n : c.installed)
            what += " " + n;
        ASSERT_EQ(row, c.row) << what;
        // any_found for the type must agree with whether a row was chosen.
        EXPECT_EQ(table.any_found(c.su_type), row >= 0) << what;
        if (row >= 0) {
            // The path is the bin directory of s plus the row's program name.
            EXPECT_EQ(table.path(row), s.bin() + "/" + pel::su_front_ends_t::rows()[row].name) << what;
        }
    }
}

TEST(SuFrontEnds, KdeProgramsAreAlsoAskedOfKde) {
    su_stand_ins_t s({"xterm"});
    s.install_for_kde_only("kdesu");
    // gksu is only where kde4-config looks, so it stays unfound and path(2) is empty.
    s.install_for_kde_only("gksu"); // kde4-config is asked for KDE programs only
    kavex_test::log_capture log;
    pel::su_front_ends_t table(false);
    EXPECT_EQ(table.choose(1, 0), 0);
    EXPECT_EQ(table.path(0), s.kde_dir() + "/kdesu");
    EXPECT_EQ(table.path(2), "");
    // Level 7 is syslog's debug level; finds are logged with program and place.
    EXPECT_TRUE(log.has(7, "pel_su: found: kdesu: " + s.kde_dir() + "/kdesu"));
    EXPECT_TRUE(log.has(7, "pel_su: found: xterm: " + s.bin() + "/xterm"));
}

TEST(SuFrontEnds, MissingLookUpProgramsFindNothing) {
    su_stand_ins_t s({"gksu", "kdesu"});
    // With PATH holding only the KDE directory neither look-up program runs, so gksu and kdesu go
    // unfound though installed.
    s.env().set("PATH", s.kde_dir()); // neither which nor kde4-config
    pel::su_front_ends_t table(false);
    EXPECT_FALSE(table.any_found(1));
    EXPECT_EQ(table.choose(1, 2), -1);
}

// A look-up that does not answer is stopped at its bound, with what it
// started, and finds nothing.
TEST(SuFrontEnds, ALookUpThatHangsIsStoppedAndFindsNothing) {
    su_stand_ins_t s({"gksu"});
    const std::string hung = s.bin() + "/hung";
    ASSERT_EQ(0, unlink((s.bin() + "/which").c_str()));
    // This which starts a 20 s sleep in the background, writes its own and the sleep's pid to hung
    // and waits, outlasting the 1000 ms bound set below.
    write_text(s.bin() + "/which",
               "#!/bin/sh\n/bin/sleep 20 &\necho \"$$ $!\" > '" + hung + "'\nwait\nexec /usr/bin/which \"$@\"\n");
    ASSERT_EQ(0, chmod((s.bin() + "/which").c_str(), 0755));
    s.env().set("KAVEX_TEST_LOCAL_PROGRAM_BOUND_MS", "1000");
    pel::su_front_ends_t table(false);
    EXPECT_EQ("", table.path(2));
    const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
    // Both which and its sleep must have been stopped.
    EXPECT_EQ(2u, pids.size());
    EXPECT_TRUE(kavex_test::all_gone(pids)) << "which outlived its bound";
    kavex_test::kill_hung(hung);
}

TEST(SuFrontEnds, LooksUpOncePerTable) {
    su_stand_ins_t s({"gksudo"});
    pel::su_front_ends_t table(false);
    EXPECT_EQ(table.choose(2, 2), 3);
    EXPECT_EQ(unlink((s.bin() + "/gksudo").c_str()), 0);
    // Removing the program changes nothing for this table, which looked up once; only a new table
    // finds nothing.
    EXPECT_EQ(table.choose(2, 2), 3);
    EXPECT_EQ(pel::su_front_ends_t(false).choose(2, 2), -1);
}

TEST(SuFrontEnds, Formats) {
    su_stand_ins_t s({"gksudo", "beesu", "xterm"});
    s.env().set("HOME", "/home/someone");
    pel::su_front_ends_t table(false);
    // gksudo takes the command as one quoted argument and beesu unquoted; gksu is not installed,
    // so row 2 has no format.
    EXPECT_EQ(table.format(3), s.bin() + "/gksudo \"%s\"");
    EXPECT_EQ(table.format(2), "");
    EXPECT_EQ(table.format(4), s.bin() + "/beesu %s");
    // The su terminal row passes HOME into the command run by su -c; the sudo row does not.
    EXPECT_EQ(table.format(6), s.bin() +
                                   "/xterm -geometry 60x10 -T \"Kavex for Linux: Enter administrator password\" "
                                   "-e \"echo Kavex for Linux: Enter administrator password; "
                                   "su -c \\\"HOME=/home/someone %s\\\"\"");
    EXPECT_EQ(table.format(7), s.bin() +
                                   "/xterm -geometry 60x10 -T \"Kavex for Linux: Enter sudo password\" "
                                   "-e \"echo Kavex for Linux: Enter sudo password; sudo %s\"");
}

TEST(SuFrontEnds, PackageLists) {
    EXPECT_EQ(pel::su_front_ends_t::packages(1), "gksu, kdesu, beesu or xterm.");
    EXPECT_EQ(pel::su_front_ends_t::packages(2), "gksudo, kdesudo, beesu or xterm.");
}

// Every row's argument vector, run as it is, brings a hostile file name to
// the program as one argument and runs nothing else.
TEST(SuFrontEnds, WrappedCommandKeepsEveryArgument) {
    const std::vector<std::string> all = {"kdesu", "kdesudo", "gksu", "gksudo", "beesu", "xterm"};
    for (std::size_t row = 0; row < pel::su_front_ends_t::rows().size(); ++row) {
        su_stand_ins_t s(all);
        // A quote in HOME too, since the su terminal row carries HOME into its command.
        s.env().set("HOME", "/home/it's me");
        const std::string file = hostile_name(s);
        pel::su_front_ends_t table(false);
        const std::vector<std::string> argv = table.wrap(row, {s.recorder(), "-f", file});
        EXPECT_EQ(pel::pel_system(argv[0], argv), 0) << row;

        const auto calls = s.calls();
        ASSERT_FALSE(calls.empty()) << row;
        // The first call recorded is the row's own program and the last the recorder, which must
        // get exactly -f and the name.
        EXPECT_EQ(calls.front().name, pel::su_front_ends_t::rows()[row].name) << row;
        EXPECT_EQ(calls.back().name, "record-args") << row;
        EXPECT_EQ(calls.back().args, (std::vector<std::string>{"-f", file})) << row;
        for (const char* w : {"subst", "backquote", "semicolon"})
            EXPECT_FALSE(exists_lstat(s.witness(w))) << row << " " << w;
    }
}

// The terminal rows print what the command does under their title, before
// the password prompt, as it is: quotes, substitutions, backslashes, what
// printf or echo would read and a line feed all stay text, and nothing of it
// runs.
TEST(SuFrontEnds, TerminalRowsPrintTheTextUnderTheirTitle) {
    for (std::size_t row = 0; row < pel::su_front_ends_t::rows().size(); ++row) {
        const pel::su_front_ends_t::kind_t kind = pel::su_front_ends_t::rows()[row].kind;
        // Only the two terminal rows print text.
        if (kind != pel::su_front_ends_t::terminal_su && kind != pel::su_front_ends_t::terminal_sudo)
            continue;
        su_stand_ins_t s({"xterm"});
        s.env().set("HOME", "/home/someone");
        const std::string text = "-n The command run as root will remove \"it's $(/usr/bin/touch " +
                                 s.witness("subst") + ")\" `/usr/bin/touch " + s.witness("backquote") +
                                 "` \\x22 \\u2215 \\c \\\\ %s %d\nsecond line; /usr/bin/touch " +
                                 s.witness("semicolon") + " '$HOME' \"$HOME\".";
        const std::string title = kind == pel::su_front_ends_t::terminal_su ? pel::su_front_ends_t::admin_title()
                                                                            : pel::su_front_ends_t::sudo_title();
        const struct {
            std::string what;
            std::string printed;
        } cases[] = {
            {text, title + "\n\n" + text + "\n\n"},
            {"", title + "\n"},
        };
        for (const auto& c : cases) {
            pel::su_front_ends_t table(false);
            const std::vector<std::string> argv = table.wrap(row, {s.recorder(), "-f", "a b"}, c.what);
            EXPECT_EQ(c.printed, pel::get_output(argv[0], argv)) << row;
            const auto calls = s.calls();
            ASSERT_FALSE(calls.empty()) << row;
            EXPECT_EQ("record-args", calls.back().name) << row;
            // The command itself still gets its arguments whole.
            EXPECT_EQ((std::vector<std::string>{"-f", "a b"}), calls.back().args) << row;
        }
        for (const char* w : {"subst", "backquote", "semicolon"})
            EXPECT_FALSE(exists_lstat(s.witness(w))) << row << " " << w;
    }
}
