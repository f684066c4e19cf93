// The program as a client of a session manager: the stand-in in sim/xsmp
// records what it registers and sets, and sends SaveYourself, Die or a broken
// link on cue.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>

#include "app_homes.h"
#include "desktop/session_commands.h"
#include "pel_program.h"
#include "warlin_stand_in.h"
#include "xsmp_stand_in.h"

namespace {

using app_test::quiet_home_t;

using pel_test::exit_code;
using pel_test::pel_program_t;

// Each test waits for this line in the program's output before it signals, drops the link or sends
// Die, so the program is fully up when asked to end.
const char* const started_line = "Kavex for Linux 6.0.2.3  started";
// The first word of the clone and restart commands the program is expected to register, built from
// the staging root the build defines.
const std::string program_path = std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/kavex-pel";

std::string list(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values)
        text += " [" + v + "]";
    return text;
}

// "register <offered> <assigned>"
std::string word(const std::string& line, size_t n) {
    // Counts words from 0: for "register OLD abc", n=1 gives "OLD" and n=2 gives "abc". The line
    // needs at least n spaces; the last word runs to the line's end because find returns npos
    // there.
    size_t begin = 0;
    for (size_t i = 0; i < n; ++i)
        begin = line.find(' ', begin) + 1;
    return line.substr(begin, line.find(' ', begin) - begin);
}

// Only the assigned id and the tray option change between the clone and restart commands: --tray
// is added unless -t or --tray was given, and any --sessionid the program was started with is
// dropped.
TEST(XSession, RegistersWithTheOfferedIdAndAsksToComeBackInTheTray) {
    struct case_t {
        std::vector<std::string> args;
        std::vector<std::string> kept;
        bool adds_tray;
    };
    const case_t cases[] = {
        {{"--sessionid=OLD"}, {}, true},
        {{"-t", "--sessionid=OLD"}, {"-t"}, false},
        {{"--tray", "--sessionid=OLD"}, {"--tray"}, false},
        // As two words, neither is kept: a bare id would be an invalid option.
        {{"--sessionid", "OLD"}, {}, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(list(c.args));
        quiet_home_t home;
        xsmp_test::session_manager_t manager;
        ASSERT_FALSE(manager.address.empty());
        std::vector<std::string> args = {"-d", "info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        pel_program_t program(home, args, {"SESSION_MANAGER=" + manager.address});
        // RestartCommand is the last property in the expected order, so once it is seen, lines()
        // below holds every prop line.
        ASSERT_FALSE(manager.wait_for("prop RestartCommand").empty()) << program.output();

        const std::string reg = manager.wait_for("register ");
        EXPECT_EQ("OLD", word(reg, 1));
        // The second word of the register line is the id the manager assigned, which the restart
        // command must carry instead of OLD.
        const std::string id = word(reg, 2);
        // Example: for {"--sessionid", "OLD"}, clone is [path] [-d] [info] and restart adds
        // [--sessionid=id] [--tray].
        std::vector<std::string> clone = {program_path, "-d", "info"};
        clone.insert(clone.end(), c.kept.begin(), c.kept.end());
        std::vector<std::string> restart = clone;
        restart.push_back("--sessionid=" + id);
        if (c.adds_tray)
            restart.push_back("--tray");

        char cwd[4096];
        // Fails the case if the working directory's path does not fit the 4096-byte buffer.
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        std::vector<std::string> props;
        for (const std::string& l : manager.lines())
            if (l.compare(0, 5, "prop ") == 0)
                props.push_back(l);
        const std::vector<std::string> expected = {
            std::string("prop CurrentDirectory ARRAY8 [") + cwd + "]",
            "prop ProcessID ARRAY8 [" + std::to_string(program.pid()) + "]",
            std::string("prop UserID ARRAY8 [") + g_get_user_name() + "]",
            "prop RestartStyleHint CARD8 0",
            "prop Program ARRAY8 [kavex-pel]",
            "prop CloneCommand LISTofARRAY8" + list(clone),
            "prop RestartCommand LISTofARRAY8" + list(restart),
        };
        // The vectors are compared in order, so the properties must be set in exactly this order,
        // with no extra prop line.
        EXPECT_EQ(expected, props);

        // Answered at once, before anything else the program does.
        manager.send("save");
        EXPECT_EQ("save-yourself-done 1", manager.wait_for("save-yourself-done"));

        // The normal exit path leaves the session.
        ASSERT_TRUE(program.wait_for(started_line)) << program.output();
        program.signal(SIGTERM);
        // 15 is SIGTERM's number; the manager must still see close-connection afterwards.
        EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();
        EXPECT_EQ("close-connection", manager.wait_for("close-connection"));
    }
}

// Die while the quit dialog's conditions hold (the monitor runs and the user
// is asked on quit): the logout must not wait on a question, and nothing
// is lost.
TEST(XSession, DieEndsTheProgramAtOnceWithItsFilesSaved) {
    pel_test::temp_home_t home;
    warlin_test::monitor_t monitor;
    ASSERT_TRUE(monitor.ready);
    home.write_warlin_conf(monitor.main_path, monitor.task_path, monitor.pid_path);
    xsmp_test::session_manager_t manager;
    pel_program_t program(home, {"-d", "debug"}, {"SESSION_MANAGER=" + manager.address});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    ASSERT_FALSE(manager.wait_for("prop RestartCommand").empty());
    manager.send("die");
    // Exit code 0 here, unlike the SIGTERM tests, shows Die takes the normal exit path without
    // waiting on the dialog.
    EXPECT_EQ(0, exit_code(program.wait_exit())) << program.output();
    EXPECT_TRUE(program.output_contains("received Die from xsmp command"));
    // The journal's file on disk shows the program saved its files before ending.
    EXPECT_TRUE(pel_test::exists(home.kavex_dir() + "/.journal"));
    EXPECT_EQ("close-connection", manager.wait_for("close-connection"));
}

// A broken link ends the session, not the program; the exit path's second
// close does nothing.
TEST(XSession, ABrokenLinkFinishesTheSessionAndTheProgramRunsOn) {
    quiet_home_t home;
    xsmp_test::session_manager_t manager;
    pel_program_t program(home, {"-d", "debug"}, {"SESSION_MANAGER=" + manager.address});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    ASSERT_FALSE(manager.wait_for("prop RestartCommand").empty());
    manager.send("drop");
    ASSERT_TRUE(program.wait_for("X session closed")) << program.output();
    EXPECT_TRUE(program.output_contains("ICE protocol error"));
    EXPECT_TRUE(program.output_contains("failed to process ICE message"));
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();
    const std::string out = program.output();
    // find equals rfind only when the line appears once; wait_for already saw it, so the exit
    // path's second close logged nothing.
    EXPECT_EQ(out.find("X session closed"), out.rfind("X session closed")) << out;
}

TEST(XSession, WithoutASessionManagerTheProgramRunsOn) {
    quiet_home_t home;
    ::unsetenv("SESSION_MANAGER");
    pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    EXPECT_TRUE(program.output_contains("failed to create X session"));
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();
}

TEST(SessionCommands, DropEverySessionIdAndStartInTheTray) {
    struct case_t {
        std::vector<std::string> argv;
        std::vector<std::string> args;
    };
    const case_t cases[] = {
        {{"p"}, {"p"}},
        {{"p", "--sessionid=A", "-g"}, {"p", "-g"}},
        {{"p", "--sessionid", "A", "-g"}, {"p", "-g"}},
        // A trailing bare option has no id to drop.
        {{"p", "-g", "--sessionid"}, {"p", "-g"}},
    };
    for (const case_t& c : cases) {
        // The copies give session_args mutable char* pointers into storage, which must not change
        // size while argv points into it.
        std::vector<std::string> storage = c.argv;
        std::vector<char*> argv;
        for (std::string& a : storage)
            argv.push_back(&a[0]);
        // Both "--sessionid=A" and the two-word "--sessionid A" are dropped whole; a trailing bare
        // "--sessionid" is dropped alone.
        EXPECT_EQ(c.args, pel::session_args(static_cast<int>(argv.size()), argv.data())) << list(c.argv);
    }
    // The id is appended as one word, and --tray follows only when no tray option, such as -t, is
    // already there.
    EXPECT_EQ((std::vector<std::string>{"p", "--sessionid=N", "--tray"}), pel::restart_command({"p"}, "N"));
    EXPECT_EQ((std::vector<std::string>{"p", "-t", "--sessionid=N"}), pel::restart_command({"p", "-t"}, "N"));
}

} // namespace
