// The on-access monitor client against the stand-in monitor over its two real
// sockets.
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/system/system_error.hpp>

#include "sockets/archive_error.h"
#include "monitor/sp_ipc.h"
#include "tests/core/command_test_support.h"
#include "tests/core/warlin_stand_in.h"

using kavex::ipc::sp_ipc_t;
using warlin_test::monitor_t;

TEST(MonitorClient, StatusFollowsWhichSocketAnswers) {
    struct {
        std::vector<std::string> switches;
        sp_ipc_t::sp_status status;
        std::vector<std::string> asked;
    } cases[] = {
        {{}, sp_ipc_t::running, {"task status"}},
        {{"--main-only"}, sp_ipc_t::main_only, {"main status"}},
        {{"--task-word", "OK"}, sp_ipc_t::main_only, {"task status", "main status"}},
        {{"--task-word", "ok."}, sp_ipc_t::main_only, {"task status", "main status"}},
        // Holds every connection without a word: each exchange ends at its
        // time-out, and the status with it.
        {{"--silent"}, sp_ipc_t::not_running, {"task status", "main status"}},
        {{"--close"}, sp_ipc_t::not_running, {"task closed", "main closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.empty() ? "plain" : c.switches[0]);
        monitor_t monitor(c.switches);
        ASSERT_TRUE(monitor.ready);
        EXPECT_EQ(c.status, monitor.client().status());
        for (const std::string& line : c.asked)
            EXPECT_EQ(line, monitor.next_line());
    }
}

TEST(MonitorClient, NoMonitorMeansStatusZero) {
    cmdtest::temp_dir_t dir;
    // Nothing listens on these paths, so status() reports not_running instead of throwing.
    sp_ipc_t client("local:" + (dir / "main.sock"), "local:" + (dir / "task.sock"), 500);
    EXPECT_EQ(sp_ipc_t::not_running, client.status());
    // Addresses without the "local:" form also give not_running.
    sp_ipc_t bad_addresses("/tmp/main", "/tmp/task", 500);
    EXPECT_EQ(sp_ipc_t::not_running, bad_addresses.status());
}

TEST(MonitorClient, StatsReadsTheCounters) {
    // Keys 0, 1 and 7 come back as files_scanned, infected and deleted; 4294967301 is 2^32 + 5,
    // which survives only if counters are not cut to 32 bits.
    monitor_t monitor({"--stats", "0=120,1=3,7=4294967301"});
    ASSERT_TRUE(monitor.ready);
    const sp_ipc_t::counters_t counters = monitor.client().stats();
    EXPECT_EQ((sp_ipc_t::counters_t{{warlin::stats::files_scanned, 120ul},
                                    {warlin::stats::infected, 3ul},
                                    {warlin::stats::deleted, 4294967301ul}}),
              counters);
    EXPECT_EQ("task stats", monitor.next_line());

    monitor_t empty;
    ASSERT_TRUE(empty.ready);
    EXPECT_TRUE(empty.client().stats().empty());
}

TEST(MonitorClient, StatsFailuresThrow) {
    monitor_t main_only({"--main-only"});
    ASSERT_TRUE(main_only.ready);
    // With no task socket, the failure comes from connecting, as a system_error.
    EXPECT_THROW(main_only.client().stats(), boost::system::system_error);

    monitor_t closing({"--close"});
    ASSERT_TRUE(closing.ready);
    // When the socket closes without an answer, the failure comes from reading, as an
    // archive_error_t.
    EXPECT_THROW(closing.client().stats(), kavex::ipc::archive_error_t);

    monitor_t silent({"--silent"});
    ASSERT_TRUE(silent.ready);
    try {
        // The smaller argument to client ends the silent exchange sooner; the error text shows it
        // ends in a time-out.
        silent.client(100).stats();
        ADD_FAILURE() << "no exception";
    } catch (const kavex::ipc::archive_error_t& e) {
        EXPECT_EQ("input stream error: Connection timed out", std::string(e.what()));
    }
}

TEST(MonitorClient, RequestsReachTheirSockets) {
    monitor_t monitor;
    ASSERT_TRUE(monitor.ready);
    const sp_ipc_t client = monitor.client();
    // clear_stats and exclude go to the task socket, and create_task goes to the main socket.
    client.clear_stats();
    EXPECT_EQ("task clear_stats", monitor.next_line());
    client.exclude("/home/u/My Files/it's,\"odd\"\n");
    // The space becomes %20 and the line feed %0A, while the apostrophe, comma and quotes pass
    // unchanged.
    EXPECT_EQ("task exclude path=/home/u/My%20Files/it's,\"odd\"%0A", monitor.next_line());
    client.create_task("alice");
    EXPECT_EQ("main create_task username=alice", monitor.next_line());
}

TEST(MonitorClient, RequestsWithoutMonitorThrow) {
    cmdtest::temp_dir_t dir;
    sp_ipc_t client("local:" + (dir / "main.sock"), "local:" + (dir / "task.sock"), 500);
    EXPECT_THROW(client.clear_stats(), boost::system::system_error);
    EXPECT_THROW(client.exclude("/tmp/x"), boost::system::system_error);
    EXPECT_THROW(client.create_task("alice"), boost::system::system_error);
}

TEST(MonitorStandIn, KeepsALockedPidFileAndReloadsOnHangUp) {
    monitor_t monitor({"--ignore-int"});
    ASSERT_TRUE(monitor.ready);
    std::ifstream pid_file(monitor.pid_path);
    int pid = 0;
    pid_file >> pid;
    EXPECT_EQ(monitor.pid(), pid);
    const int fd = ::open(monitor.pid_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(0, ::fcntl(fd, F_GETLK, &lock));
    EXPECT_EQ(F_WRLCK, lock.l_type);
    EXPECT_EQ(monitor.pid(), lock.l_pid);
    ::close(fd);

    ::kill(monitor.pid(), SIGHUP);
    EXPECT_EQ("reload", monitor.next_line());
    EXPECT_EQ(0u, monitor.next_line().find("conf PelSocket="));
    ::kill(monitor.pid(), SIGINT);
    EXPECT_EQ("interrupt ignored", monitor.next_line());
    ::kill(monitor.pid(), SIGKILL);
    EXPECT_EQ("<nothing>", monitor.next_line());
}
