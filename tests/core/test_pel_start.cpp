// kavex-pel as a whole: started under Xvfb against the staging root with a
// throw-away home, ended by signals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "app_homes.h"
#include "base/values.h"
#include "eventually.h"
#include "pel_program.h"
#include "warlin_stand_in.h"

namespace {

using app_test::quiet_home_t;

using pel_test::exit_code;
using pel_test::pel_program_t;
using pel_test::temp_home_t;

// A home whose monitor settings point at sockets nobody listens on.
// The line init logs once its objects exist; signals sent after it find the
// job queue.
const char* const started_line = "Kavex for Linux 6.0.2.3  started";

TEST(PelStart, BuildsTheUsersTreeAndEndsOnSigterm) {
    quiet_home_t home;
    pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for("ES mode by default:0")) << program.output();
    EXPECT_TRUE(program.output_contains(started_line));
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();

    const std::string d = home.kavex_dir();
    struct stat st;
    ASSERT_EQ(0, stat(d.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    for (const char* sub : {"/quarantine", "/tmp/kvl", "/tmp/updates", "/bases"})
        EXPECT_TRUE(S_ISDIR((stat((d + sub).c_str(), &st), st.st_mode))) << sub;
    // The engine library is the shared one when /var/kavex has a non-empty
    // copy, else the installed one.
    const std::string shared = KAVEX_STAGING_ROOT "/var/kavex/lib/kavex32.dll";
    const bool use_shared = stat(shared.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    char target[4096] = {};
    ASSERT_GT(readlink((d + "/kavex32.dll").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(use_shared ? shared : std::string(KAVEX_STAGING_ROOT "/opt/kavex/lib/kavex32.dll"), target);
    EXPECT_TRUE(pel_test::exists(d + "/kavex32.ini"));
    EXPECT_EQ(0u, pel_test::read_file(d + "/kavex-warlin.conf").find("#version: 3\n"));
    // The exit path saved the journal.
    EXPECT_TRUE(pel_test::exists(d + "/.journal"));
}

TEST(PelStart, KeepsTheUsersEngineSettingsAtTheNextStart) {
    quiet_home_t home;
    {
        pel_program_t first(home, {"-d", "info"});
        ASSERT_TRUE(first.wait_for(started_line)) << first.output();
        first.signal(SIGTERM);
        ASSERT_EQ(15, exit_code(first.wait_exit()));
    }
    const std::string ini = home.kavex_dir() + "/kavex32.ini";
    const std::string made = pel_test::read_file(ini);
    ASSERT_FALSE(made.empty());
    // A comment of the user's, newer than the system file: the file stays.
    { std::ofstream(ini, std::ios::app) << "; kept by the user\n"; }
    pel_program_t second(home, {"-d", "info"});
    ASSERT_TRUE(second.wait_for(started_line)) << second.output();
    second.signal(SIGTERM);
    ASSERT_EQ(15, exit_code(second.wait_exit()));
    EXPECT_EQ(made + "; kept by the user\n", pel_test::read_file(ini));
    EXPECT_FALSE(second.output_contains("create scanner config file"));
}

// Without a display: with one, the failed start would wait with a message
// box until someone closes it.
TEST(PelStart, UnknownLogLevelEndsStartUpWithStatusOne) {
    quiet_home_t home;
    pel_program_t program(home, {"-d", "foo"}, {"DISPLAY"});
    EXPECT_EQ(1, exit_code(program.wait_exit()));
    EXPECT_TRUE(program.output_contains("unknown log level:foo")) << program.output();
    EXPECT_FALSE(program.output_contains(started_line));
}

// What the terminal shows for a word that is no option: the padded level
// column every line has, then the message as it is worded, its own level
// name included, and the word; start-up ends with status 1 (without a
// display, so that no message box waits for the person).
TEST(PelStart, AStrayArgumentIsOneErrorLineInTheLevelColumnWithTheMessagesOwnWords) {
    quiet_home_t home;
    pel_program_t program(home, {"stray"}, {"DISPLAY"});
    EXPECT_EQ(1, exit_code(program.wait_exit()));
    const std::string out = program.output();
    const std::size_t at = out.find("No such option stray\n");
    ASSERT_NE(std::string::npos, at) << out;
    const std::size_t newline = out.rfind('\n', at);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = out.substr(begin, out.find('\n', at) + 1 - begin);
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(\} ERROR  : ERROR: No such option stray\n$)"))) << line;
    EXPECT_EQ(std::string::npos, out.find("No such option stray", at + 1)) << out;
    EXPECT_TRUE(program.output_contains("ERROR  : invalid command option\n")) << out;
    EXPECT_FALSE(program.output_contains(started_line));
}

// The settings are read before start-up knows where the log goes: what they
// say about their own values shows on the terminal at once and reaches the
// configured log file when that opens, each warning once in each, the file's
// lines in the main thread's name.
TEST(PelStart, WarningsAboutSettingsValuesReachTheLogFileAndTheTerminalOnceEach) {
    quiet_home_t home;
    const std::string conf = home.kavex_dir() + "/kavex-pel.conf";
    const std::string warlin_conf = home.kavex_dir() + "/kavex-warlin.conf";
    const std::string log = home.path + "/kavex-pel.log";
    std::ofstream(conf) << "#version: 2\nLog = " << log << "\nProxyPort = abc\nScannerCheckArchives = maybe\n";
    std::ofstream(warlin_conf, std::ios::app) << "ScanFileTimeout = soon\n";
    pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();

    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const std::string in_file = pel_test::read_file(log);
    const std::string out = program.output();
    for (const std::string& warning :
         {conf + ": ProxyPort = 'abc' is not a whole number from 1 to 65535; the default 3128 is used",
          conf + ": ScannerCheckArchives = 'maybe' is not yes or no; the default yes is used",
          warlin_conf + ": ScanFileTimeout = 'soon' is not a whole number from 0 to 1440; the default 60 is used"}) {
        SCOPED_TRACE(warning);
        EXPECT_EQ(1, count(in_file, warning)) << in_file;
        EXPECT_EQ(1, count(in_file, "{} WARNING: " + warning + "\n")) << in_file;
        EXPECT_EQ(1, count(out, warning)) << out;
        EXPECT_EQ(1, count(out, "WARNING: " + warning + "\n")) << out;
    }
    EXPECT_EQ(0, count(out, "get_bool")) << out;
}

// The program's command socket is one place: where its settings say it
// listens, the monitor's settings send the monitor, and a second start hands
// its request over. A place it cannot listen in is a setting to mend, named
// as such before anything else is made.
TEST(PelStart, TheMonitorsSettingsAndASecondStartFindTheSocketTheProgramListensOn) {
    quiet_home_t home;
    const std::string folder = home.path + "/sockets";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    const std::string socket = folder + "/pel.sock";
    const std::string conf = home.kavex_dir() + "/kavex-pel.conf";
    std::ofstream(conf) << "#version: 2\nPelSocket = local:" << socket << "\n";
    quiet_home_t nowhere;
    const std::string missing = nowhere.path + "/no-such-folder/pel.sock";
    const std::string nowhere_conf = nowhere.kavex_dir() + "/kavex-pel.conf";
    std::ofstream(nowhere_conf) << "#version: 2\nPelSocket = local:" << missing << "\n";

    pel_program_t program(home, {"-d", "info", "--tray"});
    pel_program_t failed(nowhere, {"-d", "info"}, {"DISPLAY"});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    EXPECT_TRUE(kavex_test::eventually([&] {
        return pel_test::read_file(home.kavex_dir() + "/kavex-warlin.conf")
                   .find("\nPelSocket = local:" + socket + "\n") != std::string::npos;
    })) << pel_test::read_file(home.kavex_dir() + "/kavex-warlin.conf");
    ASSERT_TRUE(kavex_test::eventually([&] { return pel_test::exists(socket); }));
    EXPECT_FALSE(pel_test::exists(home.kavex_dir() + "/.kavex-pel"));
    EXPECT_EQ("no reply", warlin_test::send_command({"--send", "local:" + socket, "warlin_status_changed"}));
    {
        pel_program_t second(home, {"-d", "info"});
        EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
        EXPECT_TRUE(second.output_contains("Kavex for Linux already started")) << second.output();
        EXPECT_FALSE(second.output_contains("ERROR")) << second.output();
    }
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();

    EXPECT_EQ(1, exit_code(failed.wait_exit())) << failed.output();
    EXPECT_TRUE(
        failed.output_contains(nowhere_conf + ": PelSocket = local:" + missing + ": the program cannot listen there"))
        << failed.output();
    EXPECT_FALSE(failed.output_contains(started_line));
}

TEST(PelStart, TerminatingSignalsExitWithTheirNumber) {
    for (int s : {SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(s);
        quiet_home_t home;
        pel_program_t program(home, {"-d", "info"});
        ASSERT_TRUE(program.wait_for(started_line)) << program.output();
        program.signal(s);
        EXPECT_EQ(s, exit_code(program.wait_exit())) << program.output();
    }
}

// The exit job waits for start-up to end; the second signal finds no wait
// armed and changes nothing.
TEST(PelStart, ASecondSigtermChangesNothing) {
    quiet_home_t home;
    pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    program.signal(SIGTERM);
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();
    EXPECT_TRUE(pel_test::exists(home.kavex_dir() + "/.journal"));
}

TEST(PelStart, SigabrtLogsAndSavesNothing) {
    quiet_home_t home;
    pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for(started_line)) << program.output();
    program.signal(SIGABRT);
    EXPECT_EQ(6, exit_code(program.wait_exit())) << program.output();
    EXPECT_TRUE(program.output_contains("WARNING: recieved signal Aborted(6)")) << program.output();
    EXPECT_FALSE(pel_test::exists(home.kavex_dir() + "/.journal"));
}

// The first start asks the monitor to watch this user's files; later starts
// leave that to the user.
TEST(PelStart, OnlyTheFirstStartStartsTheMonitor) {
    temp_home_t home;
    int creates[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        warlin_test::monitor_t monitor;
        ASSERT_TRUE(monitor.ready);
        home.write_warlin_conf(monitor.main_path, monitor.task_path, monitor.pid_path);
        {
            pel_program_t program(home, {"-d", "info"});
            ASSERT_TRUE(program.wait_for(started_line)) << program.output();
            // The exit job runs once start-up is over, so everything start-up
            // sends has been sent when the program has ended.
            program.signal(SIGTERM);
            ASSERT_EQ(15, exit_code(program.wait_exit())) << program.output();
        }
        kill(monitor.pid(), SIGTERM);
        for (std::string line = monitor.next_line(); line != "<nothing>"; line = monitor.next_line())
            if (line.find("create_task") != std::string::npos)
                ++creates[run];
    }
    EXPECT_EQ(1, creates[0]);
    EXPECT_EQ(0, creates[1]);
}

// The schedules the settings hold go in at the first start (the packaged
// ones: the updater automatic, no scheduled scan), and a later start where
// nothing changed calls no script: the stand-in schedule scripts record every
// call.
TEST(PelStart, OnlyTheFirstStartInstallsTheDefaultSchedules) {
    quiet_home_t home;
    const std::string calls = home.path + "/schedule-calls";
    const std::string automatic = "update-system-crontab.sh\n*/30\n*\n*\n*\n*\nupdate-crontab.sh\n";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        pel_program_t program(home, {"-d", "info"}, {"KAVEX_SCHEDULE_LOG=" + calls});
        ASSERT_TRUE(program.wait_for(started_line)) << program.output();
        // The exit job runs once start-up is over.
        program.signal(SIGTERM);
        ASSERT_EQ(15, exit_code(program.wait_exit())) << program.output();
        EXPECT_EQ(automatic, pel_test::read_file(calls));
    }
}

} // namespace
