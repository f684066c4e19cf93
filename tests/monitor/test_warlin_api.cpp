// Monitor control against the stand-in monitor: its sockets, its pid file
// and the signals it receives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <syslog.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <iostream>
#include <thread>

#include "base/values.h"
#include "conf/conf_test_support.h"
#include "eventually.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "monitor/warlin_stop_rule.h"
#include "tests/core/warlin_stand_in.h"
#include "tests/monitor/signal_target.h"

using pel::warlin_api_t;
using warlin_test::monitor_t;

namespace {

// The monitor configuration of a stand-in.
pel::warlin_conf_t conf_of(const monitor_t& monitor) {
    pel::warlin_conf_t conf;
    conf.MainSocket = "local:" + monitor.main_path;
    conf.Socket = "local:" + monitor.task_path;
    conf.PidFile = monitor.pid_path;
    return conf;
}

// Proves that no signal reached the stand-in before this point: a pending
// SIGINT or SIGHUP is handled (and printed) before the stand-in can see a
// later connection.
void expect_no_signal_received(monitor_t& monitor) {
    EXPECT_EQ(kavex::ipc::sp_ipc_t::running, monitor.client().status());
    EXPECT_EQ("task status", monitor.next_line());
}

// A process that must never be signalled by the program.
class victim_t {
public:
    victim_t() {
        char sleep_path[] = "/bin/sleep";
        char seconds[] = "600";
        char* argv[] = {sleep_path, seconds, nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~victim_t() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Ends it with SIGTERM and tells the signal it died of: a signal the
    // program had sent it (SIGINT, SIGKILL, SIGHUP all come before SIGTERM)
    // would have been delivered first.
    int end_and_tell_signal() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    pid_t pid_ = -1;
};

} // namespace

TEST(WarlinApi, StatusFollowsWhichSocketAnswersOk) {
    const struct {
        std::vector<std::string> switches;
        warlin_api_t::status_t status;
        const char* text;
    } cases[] = {
        {{}, warlin_api_t::user_running, " user process is running"},
        {{"--main-only"}, warlin_api_t::user_stopped, " user process is stopped"},
        {{"--task-word", "no"}, warlin_api_t::user_stopped, " user process is stopped"},
        {{"--close"}, warlin_api_t::main_not_running, " main process is not running"},
        // Holds every connection: each of the two exchanges ends at 500 ms.
        {{"--silent"}, warlin_api_t::main_not_running, " main process is not running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.empty() ? "plain" : c.switches[0]);
        monitor_t monitor(c.switches);
        ASSERT_TRUE(monitor.ready);
        const pel::warlin_conf_t conf = conf_of(monitor);
        const warlin_api_t api(conf);
        EXPECT_TRUE(api.enabled());
        EXPECT_EQ(c.status, api.get_status());
        EXPECT_EQ(c.text, api.get_status_str());
    }
}

TEST(WarlinApi, StatisticsTakeKeysZeroToSevenCutTo32Bits) {
    monitor_t monitor({"--stats", "0=5,1=7,6=4294967297,7=4294967295,9=3,-1=8"});
    ASSERT_TRUE(monitor.ready);
    const pel::warlin_conf_t conf = conf_of(monitor);
    const warlin_api_t::statistics_t stats = warlin_api_t(conf).get_statistics();
    const std::array<std::uint32_t, 8> expected = {5, 7, 0, 0, 0, 0, 1, 4294967295u};
    EXPECT_EQ(expected, stats.counters);
    EXPECT_EQ("task stats", monitor.next_line());
}

TEST(WarlinApi, RequestsCarryTheirArguments) {
    monitor_t monitor;
    ASSERT_TRUE(monitor.ready);
    const pel::warlin_conf_t conf = conf_of(monitor);
    const warlin_api_t api(conf);
    api.exclude("/home/a b/x=1");
    EXPECT_EQ("task exclude path=/home/a%20b/x%3D1", monitor.next_line());
    api.start();
    EXPECT_EQ("main create_task username=" + pel::values::user(), monitor.next_line());
    api.clear_stats();
    EXPECT_EQ("task clear_stats", monitor.next_line());
    EXPECT_EQ(monitor.pid(), api.get_pid());
}

TEST(WarlinApi, NothingReachesTheCallerWhenTheMonitorIsDown) {
    cmdtest::temp_dir_t dir;
    pel::warlin_conf_t conf;
    conf.MainSocket = "local:" + dir / "main.sock";
    conf.Socket = "local:" + dir / "task.sock";
    conf.PidFile = dir / "warlin.pid";
    const warlin_api_t api(conf);
    conf_test::log_recorder_t log(7);

    EXPECT_EQ(warlin_api_t::main_not_running, api.get_status());
    EXPECT_EQ(" main process is not running", api.get_status_str());
    EXPECT_EQ((std::array<std::uint32_t, 8>{}), api.get_statistics().counters);
    EXPECT_NO_THROW(api.clear_stats());
    EXPECT_NO_THROW(api.exclude("/x"));
    EXPECT_NO_THROW(api.start());
    EXPECT_NO_THROW(api.stop());
    EXPECT_NO_THROW(api.restart());
    EXPECT_EQ(-1, api.get_pid());
    EXPECT_TRUE(log.any_contains("cannot open pidfile: " + conf.PidFile + " - "));
    EXPECT_TRUE(log.has(LOG_WARNING, "Warlin Guard is not running"));
}

TEST(WarlinApi, RestartMakesTheMonitorReadTheStoredConfiguration) {
    pel::warlin_conf_t conf;
    monitor_t monitor({}, [&conf](const monitor_t& m) {
        const std::string path = m.dir / "kavex-warlin.conf";
        conf.init_config(path);
        conf.MainSocket = "local:" + m.main_path;
        conf.Socket = "local:" + m.task_path;
        conf.PidFile = m.pid_path;
        conf.InfectedFiles = "cure";
        conf.store_config_dont_restart();
        return path;
    });
    ASSERT_TRUE(monitor.ready);
    const warlin_api_t api(conf);
    conf.sig_changed.connect([&api]() { api.restart(); });

    conf.ActionJokes = "pass";
    conf.store_config(true);
    EXPECT_EQ("reload", monitor.next_line());
    EXPECT_EQ("conf PelSocket=local:" + pel::values::pel_socket() +
                  " InfectedFiles=cure SuspiciousFiles=report IncurableFiles=report ActionAdware=report"
                  " ActionDialers=report ActionJokes=pass ActionRiskware=report ActionHacktools=report",
              monitor.next_line());
}

TEST(WarlinApi, StopEscalatesToSigkillForTheSameProcess) {
    monitor_t monitor({"--ignore-int"});
    ASSERT_TRUE(monitor.ready);
    const pel::warlin_conf_t conf = conf_of(monitor);
    // The wall clock, moved on by the test instead of waiting.
    std::time_t ahead = 0;
    const warlin_api_t api(conf, [&ahead] { return std::time(nullptr) + ahead; });
    conf_test::log_recorder_t log(7);

    api.stop();
    EXPECT_EQ("interrupt ignored", monitor.next_line());
    api.stop();
    EXPECT_EQ("interrupt ignored", monitor.next_line());
    EXPECT_FALSE(log.any_contains("SIGKILL"));
    // More than three whole seconds after the last SIGINT.
    ahead = 4;
    api.stop();
    EXPECT_EQ("<nothing>", monitor.next_line());
    const int status = monitor.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGKILL, WTERMSIG(status));
    EXPECT_TRUE(log.has(LOG_WARNING, "send SIGKILL to warlin"));
}

// The demo run's monitor (--user-process) is split as the real one is: a
// stop ends the user's monitor only, and a start through the main process
// brings a new one, so Disable then Enable works from the control panel.
TEST(WarlinApi, TheUserMonitorStoppedIsStartedAgainByTheMainProcess) {
    monitor_t monitor({"--user-process"});
    ASSERT_TRUE(monitor.ready);
    const pel::warlin_conf_t conf = conf_of(monitor);
    const warlin_api_t api(conf);
    const auto status_becomes = [&api](int wanted) {
        return kavex_test::eventually([&] { return api.get_status() == wanted; });
    };
    ASSERT_EQ(warlin_api_t::user_running, api.get_status());
    const int first = api.get_pid();
    EXPECT_NE(monitor.pid(), first);

    api.stop();
    EXPECT_TRUE(status_becomes(warlin_api_t::user_stopped));
    EXPECT_EQ(-1, api.get_pid());
    api.start();
    EXPECT_TRUE(status_becomes(warlin_api_t::user_running));
    const int second = api.get_pid();
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);

    ::kill(monitor.pid(), SIGTERM);
    EXPECT_EQ(0, monitor.wait_exit());
    // The user's monitor went with the main process.
    EXPECT_NE(0, ::access(monitor.task_path.c_str(), F_OK));
    EXPECT_NE(0, ::kill(second, 0));
}

TEST(WarlinApi, OnlyTheLockHolderNamedInThePidFileIsSignalled) {
    victim_t victim;
    ASSERT_GT(victim.pid(), 0);
    const std::string victim_pid = std::to_string(victim.pid());
    const struct {
        std::vector<std::string> switches;
        std::string reason;
    } cases[] = {
        {{"--pid-unlocked"}, "pidfile is unlocked already: "},
        {{"--pid-text", "-1\n"}, "pidfile holds no usable pid: "},
        {{"--pid-text", "0\n"}, "pidfile holds no usable pid: "},
        {{"--pid-text", "1\n"}, "pidfile holds no usable pid: "},
        {{"--pid-text", "warlin\n"}, "pidfile holds no usable pid: "},
        {{"--pid-text", ""}, "pidfile holds no usable pid: "},
        {{"--pid-text", "12 34\n"}, "pidfile holds no usable pid: "},
        {{"--pid-text", "99999999999999999999\n"}, "pidfile holds no usable pid: "},
        {{"--pid-text", victim_pid + "\n"}, "pidfile names " + victim_pid + ", but its lock is held by "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.back());
        std::vector<std::string> switches = c.switches;
        switches.push_back("--ignore-int");
        monitor_t monitor(switches);
        ASSERT_TRUE(monitor.ready);
        const pel::warlin_conf_t conf = conf_of(monitor);
        const warlin_api_t api(conf);
        conf_test::log_recorder_t log(7);
        EXPECT_EQ(-1, api.get_pid());
        api.stop();
        api.restart();
        EXPECT_TRUE(log.any_contains(c.reason)) << (log.lines.empty() ? "" : log.lines.back().second);
        expect_no_signal_received(monitor);
    }
    EXPECT_EQ(SIGTERM, victim.end_and_tell_signal());
}

TEST(WarlinStopRule, EscalatesOnlyForTheSameProcessAfterThreeSeconds) {
    const struct {
        pid_t pid;
        std::time_t now;
        bool delivered; // the SIGINT reached the process
        int expected;
    } steps[] = {
        {100, 1000, true, SIGINT},  // first stop
        {100, 1002, true, SIGINT},  // again within 3 s
        {100, 1005, true, SIGINT},  // 3 s after the last SIGINT: not more than 3
        {100, 1009, true, SIGKILL}, // 4 s after
        {100, 1020, true, SIGKILL}, // the time of the last SIGINT did not move
        {200, 1021, true, SIGINT},  // a new process starts over
        {300, 1030, false, SIGINT}, // a SIGINT that failed keeps the old time...
        {300, 1031, true, SIGKILL}, // ...so the same process is killed next
    };
    pel::warlin_stop_rule_t rule;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.pid) + "@" + std::to_string(s.now));
        const int signal = rule.signal_for(s.pid, s.now);
        EXPECT_EQ(s.expected, signal);
        if (signal == SIGINT && s.delivered)
            rule.interrupted(s.pid, s.now);
    }
}

namespace {

// A monitor configuration file naming sockets and a pid file in `dir`.
std::string monitor_conf(const cmdtest::temp_dir_t& dir, const std::string& pid_file) {
    return dir.write("kavex-warlin.conf", "#version: 3\nMainSocket = local:" + dir / "main.sock" + "\nSocket = local:" +
                                              dir / "task.sock" + "\nPidFile = " + pid_file + "\n");
}

} // namespace

// Whatever the settings name as the monitor's pid file, a reload or a stop
// signals only the monitor: a process of this user, running the monitor's
// program, that holds the file's lock with its pid in it. The others are
// named in the log and get nothing.
TEST(WarlinApi, OnlyTheMonitorIsSignalledWhateverThePidFileNames) {
    using signal_test::signal_target_t;
    const uid_t nobody = 65534;
    const struct {
        const char* what;
        std::function<std::vector<std::string>(const cmdtest::temp_dir_t&, const std::string&)> command;
        uid_t uid;
        std::vector<std::string> on_restart, on_stop;
        std::string logged;
    } rows[] = {
        {"another program holding the lock",
         [](const cmdtest::temp_dir_t&, const std::string& pid_file) {
             return std::vector<std::string>{"/usr/bin/python3", signal_test::recorder_script(), pid_file};
         },
         static_cast<uid_t>(-1),
         {},
         {},
         "which does not run " + pel::values::kavex_bin_dir() + "/kavex-warlin"},
        {"the monitor's program from another file",
         [](const cmdtest::temp_dir_t& dir, const std::string& pid_file) {
             return std::vector<std::string>{signal_test::monitor_elsewhere(), "-c", monitor_conf(dir, pid_file),
                                             "--ignore-int"};
         },
         static_cast<uid_t>(-1),
         {},
         {},
         "which does not run "},
        {"the monitor of another user",
         [](const cmdtest::temp_dir_t& dir, const std::string& pid_file) {
             return std::vector<std::string>{signal_test::installed_monitor(), "-c", monitor_conf(dir, pid_file),
                                             "--ignore-int"};
         },
         nobody,
         {},
         {},
         " of another user: "},
        {"the monitor",
         [](const cmdtest::temp_dir_t& dir, const std::string& pid_file) {
             return std::vector<std::string>{signal_test::installed_monitor(), "-c", monitor_conf(dir, pid_file),
                                             "--ignore-int"};
         },
         static_cast<uid_t>(-1),
         {"HUP"},
         {"INT"},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.uid != static_cast<uid_t>(-1) && ::geteuid() != 0) {
            std::cout << "skipped without root: " << row.what << "\n";
            continue;
        }
        cmdtest::temp_dir_t dir;
        // Where another user can write its pid file and sockets.
        ::chmod(dir.path().c_str(), 0777);
        const std::string pid_file = dir / "held.pid";
        signal_target_t target(row.command(dir, pid_file), row.uid);
        if (!target.ready && row.uid != static_cast<uid_t>(-1)) {
            std::cout << "skipped, the build tree is closed to another user: " << row.what << "\n";
            continue;
        }
        ASSERT_TRUE(target.ready);
        pel::warlin_conf_t conf;
        conf.MainSocket = "local:" + dir / "main.sock";
        conf.Socket = "local:" + dir / "task.sock";
        conf.PidFile = pid_file;
        const warlin_api_t api(conf);
        conf_test::log_recorder_t log(7);

        EXPECT_EQ(row.on_restart.empty() ? -1 : target.pid(), api.get_pid());
        api.restart();
        EXPECT_EQ(row.on_restart, target.received());
        api.stop();
        EXPECT_EQ(row.on_stop, target.received());
        if (!row.logged.empty()) {
            EXPECT_TRUE(log.any_contains(row.logged)) << (log.lines.empty() ? "" : log.lines.back().second);
        }
    }
}

// The settings may name a FIFO as the pid file: nothing waits for a writer
// of it, which would hold the window for good.
TEST(WarlinApi, AFifoNamedAsThePidFileHoldsNothingUp) {
    cmdtest::temp_dir_t dir;
    const std::string fifo = dir / "warlin.pid";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    pel::warlin_conf_t conf;
    conf.MainSocket = "local:" + dir / "main.sock";
    conf.Socket = "local:" + dir / "task.sock";
    conf.PidFile = fifo;
    const warlin_api_t api(conf);
    conf_test::log_recorder_t log(7);

    // Frees a reader that waits for a writer, once a deadline that only
    // bounds a failure has passed, and says whether it had to.
    std::atomic<bool> done{false}, freed{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < until)
                continue;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                freed = true;
                ::close(fd);
            }
        }
    });
    EXPECT_EQ(-1, api.get_pid());
    api.restart();
    api.stop();
    done = true;
    watchdog.join();
    EXPECT_FALSE(freed) << "the program waited for a writer of the FIFO";
    EXPECT_TRUE(log.any_contains("cannot open pidfile: " + fifo));
}
