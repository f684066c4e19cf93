// The private scanning daemon: started or joined at start-up, scanning
// enabled when it answers, the user warned when it cannot be started, and
// scans asked for meanwhile kept until it is up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/glade_xml.h"
#include "conf/pel_conf.h"
#include "core/kavexd_start.h"
#include "core/start_scanning_pathes.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "journaled.h"
#include "kavexdc/kavexd_home_processes.h"
#include "pel_program.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanning_pathes.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using engine_test::next_warning;
using pel_test::exit_code;
using pel_test::read_file;

const char* const disabled = "Scanner disabled, cannot start kavexd:\n";

// What /proc says a process blocks and ignores.
std::string signal_sets(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string sets;
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "SigBlk:") == 0 || line.compare(0, 7, "SigIgn:") == 0)
            sets += line + "\n";
    return sets;
}

// The start of this home's daemon, or the daemon, as they run now.
std::vector<pid_t> home_daemon_processes() {
    return kavex::dc::home_daemons(pel::kavexd_command(false, *pel::pel_main()->conf()));
}

TEST(KavexdStart, TailIsTheLastLineWithTheBreakBeforeIt) {
    const struct {
        const char* output;
        const char* tail;
    } cases[] = {
        {"", ""},         {"one", "one"},      {"one\n", "one\n"},     {"\n", "\n"},
        {"a\nb", "a\nb"}, {"a\nb\n", "\nb\n"}, {"a\nb\nc\n", "\nc\n"}, {"a\nb\nc", "\nb\nc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tail, pel::daemon_output_tail(c.output)) << c.output;
    // As many lines as asked for, or all there are.
    EXPECT_EQ("\nb\nc\n", pel::daemon_output_tail("a\nb\nc\n", 2));
    EXPECT_EQ("a\nb\nc\n", pel::daemon_output_tail("a\nb\nc\n", 20));
}

TEST(KavexdStart, CommandIsAnArgumentVectorWithTheAgentOnlyInCentralMode) {
    engine_home_t home;
    engine_test::home_env_t env(home.path);
    pel::pel_conf_t conf;
    conf.AgentAddress = "local:/tmp/it's here; rm -rf $HOME";
    const std::string program = std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/kavexd";
    const std::string ini = "-ini=" + home.kavex_ini();
    EXPECT_EQ((std::vector<std::string>{program, ini}), pel::kavexd_command(false, conf));
    EXPECT_EQ((std::vector<std::string>{program, ini, "-a=" + conf.AgentAddress}), pel::kavexd_command(true, conf));
}

TEST(KavexdStart, StartsTheDaemonOnceAndEnablesScanning) {
    engine_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // Nothing was started before the main loop turned.
        EXPECT_FALSE(pel::pel_scanner->enabled());
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        EXPECT_EQ("-ini=" + home.kavex_ini() + "\n", read_file(home.starts()));
    }));
}

// A daemon that already answers is joined, not started again.
TEST(KavexdStart, JoinsARunningDaemon) {
    engine_home_t home;
    std::string output;
    ASSERT_EQ(0, run_program({staged_daemon_program(), "-ini=" + home.kavex_ini()}, output)) << output;
    ASSERT_EQ("-ini=" + home.kavex_ini() + "\n", read_file(home.starts()));
    std::ofstream(home.starts(), std::ios::trunc).close();
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        EXPECT_EQ("", read_file(home.starts()));
    }));
}

// A daemon of version 599 is too old: the program starts its own, which
// (being the same stand-in) is too old as well.
TEST(KavexdStart, AnOutdatedDaemonLeavesScanningDisabled) {
    engine_home_t home({"Version = 599"});
    std::string output;
    ASSERT_EQ(0, run_program({staged_daemon_program(), "-ini=" + home.kavex_ini()}, output)) << output;
    std::ofstream(home.starts(), std::ios::trunc).close();
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        const std::string warning = next_warning();
        EXPECT_EQ(0u, warning.find(std::string(disabled) + "kavexd: started, pid ")) << warning;
        EXPECT_EQ("-ini=" + home.kavex_ini() + "\n", read_file(home.starts()));
        EXPECT_FALSE(pel::pel_scanner->enabled());
    }));
}

// The journal's records from the scanner that say a scan waits for a daemon
// that could not be started.
std::vector<std::string> scans_waiting_for_the_daemon() {
    std::vector<std::string> texts;
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.component == "Scanner" && m.type == pel::notify::errors &&
            m.text.find("Scanner disabled, cannot start kavexd: ") == 0)
            texts.push_back(m.text);
    return texts;
}

// The scans asked for stay queued, as for a daemon that is slow to come:
// whoever asked for them reads in the journal that they cannot run yet, each
// once; a scan asked for later has the daemon tried once more, without a
// second warning, and only the scan not named before is named again. The
// journal holds all the daemon said.
TEST(KavexdStart, ABrokenStartShowsTheEndOfItsOutputAndJournalsTheScansThatCannotRun) {
    engine_home_t home({"BrokenStart = yes"});
    const std::string dir = home.path + "/to-scan";
    const std::string later = home.path + "/later";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    ASSERT_EQ(0, mkdir(later.c_str(), 0700));
    EXPECT_TRUE(app_passes(
        home.path, {"--scan", dir},
        [&] {
            EXPECT_EQ(std::string(disabled) + "kavexd: cannot load the engine\nline2\n", next_warning());
            EXPECT_FALSE(pel::pel_scanner->enabled());
            EXPECT_EQ(std::vector<std::string>{dir}, pel::scanning_pathes().get());
            const std::vector<std::string> waiting = {"Scanner disabled, cannot start kavexd: " + dir};
            // Journal records reach the list through the main loop.
            EXPECT_TRUE(run_until([&] { return scans_waiting_for_the_daemon() == waiting; }))
                << ::testing::PrintToString(scans_waiting_for_the_daemon());
            EXPECT_TRUE(app_test::journaled(pel::notify::errors, "Scanner",
                                            std::string(disabled) + "kavexd: cannot load the engine\nline2\n"));
            pel::start_scanning_pathes({later});
            EXPECT_EQ((std::vector<std::string>{dir, later}), pel::scanning_pathes().get());
            // Tried again, and broken again: only the scan not named before is.
            const std::vector<std::string> after_retry = {waiting.front(),
                                                          "Scanner disabled, cannot start kavexd: " + later};
            EXPECT_TRUE(run_until([&] { return scans_waiting_for_the_daemon() == after_retry; }))
                << ::testing::PrintToString(scans_waiting_for_the_daemon());
            const std::string starts = read_file(home.starts());
            EXPECT_EQ(2, std::count(starts.begin(), starts.end(), '\n')) << starts;
            EXPECT_EQ(nullptr, engine_test::shown_message_dialog());
        },
        [] { app_test::write_bases_stamp(0); }));
}

// Without its lock files the daemon cannot be shared: the failure is told,
// and whether a daemon answers all the same is not asked on the GTK thread
// (a debug build aborts when it is), also when one holds the socket without
// answering, as a stopped one does.
TEST(KavexdStart, ALockFileThatCannotBeOpenedIsReportedAndTheProgramRunsOn) {
    for (const bool stopped_daemon : {false, true}) {
        SCOPED_TRACE(stopped_daemon ? "a stopped daemon holds the socket" : "no daemon");
        engine_home_t home;
        pid_t stopped = 0;
        if (stopped_daemon) {
            std::string output;
            ASSERT_EQ(0, run_program({staged_daemon_program(), "-ini=" + home.kavex_ini()}, output)) << output;
            std::ofstream(home.starts(), std::ios::trunc).close();
            std::ifstream(home.kavex_dir() + "/kavexd.pid") >> stopped;
            ASSERT_GT(stopped, 0);
            ASSERT_EQ(0, ::kill(stopped, SIGSTOP));
        }
        const std::string lock = home.daemon_socket() + ".lock.lock";
        ASSERT_EQ(0, mkdir(lock.c_str(), 0700));
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            const std::string warning = next_warning();
            EXPECT_EQ(std::string(disabled) + "cannot open " + lock + ": Is a directory", warning);
            EXPECT_FALSE(pel::pel_scanner->enabled());
            EXPECT_EQ("", read_file(home.starts()));
            // Still answering: the main window comes up.
            EXPECT_TRUE(run_until([] { return visible(widget("window1")); }));
        }));
        if (stopped > 0)
            ::kill(stopped, SIGKILL);
    }
}

// The scan asked for on the command line cannot start before the daemon is
// up; it waits and starts when the daemon answers.
TEST(KavexdStart, AScanFromTheCommandLineWaitsForTheDaemon) {
    engine_home_t home;
    const std::string dir = home.path + "/to-scan";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::ofstream(dir + "/sample.txt") << "clean\n";
    EXPECT_TRUE(app_passes(home.path, {"--scan", dir}, [&] {
        EXPECT_EQ(std::vector<std::string>{dir}, pel::scanning_pathes().get());
        EXPECT_TRUE(visible(pel::pel_main()->component("Scanner Panel")->get_main_widget()));
        EXPECT_TRUE(active("togglebutton3"));
        // What the central-protection status pass at the end of start-up
        // grants outside that mode, before the main loop first turns.
        pel::pel_scanner->set_es_rights(true);
        EXPECT_TRUE(run_until([&] {
            return pel::scanning_pathes().empty() &&
                   read_file(home.requests()).find(dir + "/sample.txt") != std::string::npos;
        }));
    }));
}

// The daemon starts with every signal at its default and none blocked,
// whatever the program blocks (SIGPIPE, SIGALRM) or ignores (SIGPIPE) for
// itself: its start is looked at while the stand-in holds it back.
TEST(KavexdStart, TheDaemonStartsWithEverySignalAtItsDefault) {
    engine_home_t home;
    const std::string gate = home.path + "/may-start";
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << gate << "\n";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        std::vector<pid_t> held;
        ASSERT_TRUE(run_until([&] { return (held = home_daemon_processes()).size() == 1; }));
        EXPECT_EQ("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n", signal_sets(held.front()));
        std::ofstream(gate).close();
        EXPECT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    }));
}

// A start that closes its output and then never ends, as a daemon that
// sends its output elsewhere early and hangs, is given up at its bound like
// any start that does not end: the user is told in the words of every
// bounded run, nothing of the start is left, and asked again (the scanner's
// tile) once the daemon can start, it is started and scanning comes.
TEST(KavexdStart, AStartThatClosesItsOutputAndHangsIsGivenUpAtItsBound) {
    engine_home_t home({"CloseOutput = yes", "HoldUntil = /nonexistent/may-start"});
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            const std::string program = pel::kavexd_command(false, *pel::pel_main()->conf()).front();
            EXPECT_EQ(std::string(disabled) + program + " did not finish within 5 seconds and was stopped\n",
                      next_warning());
            EXPECT_FALSE(pel::pel_scanner->enabled());
            EXPECT_TRUE(run_until([] { return home_daemon_processes().empty(); }));
            std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil =\n";
            gtk_button_clicked(GTK_BUTTON(widget("button5")));
            EXPECT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            const std::string starts = read_file(home.starts());
            EXPECT_EQ(2, std::count(starts.begin(), starts.end(), '\n')) << starts;
        },
        [] {
            app_test::write_bases_stamp(0);
            // Long enough for the start that succeeds at the end on a
            // machine busy with other tests.
            setenv("KAVEX_TEST_DAEMON_START_MS", "5000", 1);
        }));
}

} // namespace
