#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "reaper_fixture.h"

namespace {

// A child that stays until `gate` is closed, then exits with `code`.
pid_t child_behind(int gate_read_end, int gate_write_end, int code, pid_t pid) {
    if (pid == 0) {
        close(gate_write_end);
        char c;
        while (read(gate_read_end, &c, 1) < 0 && errno == EINTR) {
        }
        _exit(code);
    }
    return pid;
}

struct gate_t {
    int fds[2];
    gate_t() { EXPECT_EQ(0, pipe2(fds, O_CLOEXEC)); }
    ~gate_t() {
        open_();
        close(fds[0]);
    }
    void open_() {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
};

// Gone from the process table: a reaper has collected it.
void wait_until_reaped(pid_t pid) {
    while (!(kill(pid, 0) == -1 && errno == ESRCH))
        std::this_thread::yield();
}

// A child that exits at once with `code` and that the reaper has collected
// before anybody registered it.
pid_t reaped_unregistered_child(int code) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(code);
    wait_until_reaped(pid);
    return pid;
}

struct reports_t {
    std::mutex m;
    std::condition_variable cv;
    std::map<int, int> count;
    std::map<int, int> status;
    std::map<int, std::thread::id> thread;

    std::function<void(int)> for_pid(int pid) {
        return [this, pid](int s) {
            std::lock_guard<std::mutex> l(m);
            ++count[pid];
            status[pid] = s;
            thread[pid] = std::this_thread::get_id();
            cv.notify_all();
        };
    }
    void wait_for(size_t n) {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return count.size() >= n; });
    }
};

} // namespace

using Cemetery = kavex_test::reaper_fixture;

TEST_F(Cemetery, ChildEndedBeforeRegistrationIsReportedAtOnceOnTheCallersThread) {
    const pid_t pid = reaped_unregistered_child(3);
    reports_t r;
    reaper->bury(pid, r.for_pid(pid));
    // Delivered inside bury, no waiting.
    ASSERT_EQ(1, r.count[pid]);
    EXPECT_EQ(768, r.status[pid]);
    EXPECT_EQ(std::this_thread::get_id(), r.thread[pid]);
}

TEST_F(Cemetery, RegisteredChildIsReportedOnceOnTheIoThread) {
    gate_t gate;
    const pid_t pid = child_behind(gate.fds[0], gate.fds[1], 5, fork());
    reports_t r;
    reaper->bury(pid, r.for_pid(pid));
    gate.open_();
    r.wait_for(1);
    EXPECT_EQ(1, r.count[pid]);
    EXPECT_EQ(5 << 8, r.status[pid]);
    EXPECT_EQ(io_thread_id, r.thread[pid]);
}

TEST_F(Cemetery, SeveralChildrenEndingTogetherAreEachReportedOnce) {
    gate_t gate;
    reports_t r;
    std::map<int, int> code_of;
    for (int code = 1; code <= 5; ++code) {
        const pid_t pid = child_behind(gate.fds[0], gate.fds[1], code, fork());
        code_of[pid] = code;
        reaper->bury(pid, r.for_pid(pid));
    }
    gate.open_();
    r.wait_for(code_of.size());
    for (const auto& c : code_of) {
        EXPECT_EQ(1, r.count[c.first]);
        EXPECT_EQ(c.second << 8, r.status[c.first]);
    }
}

TEST_F(Cemetery, SecondRegistrationReplacesTheFirst) {
    gate_t gate;
    const pid_t pid = child_behind(gate.fds[0], gate.fds[1], 0, fork());
    std::atomic<int> first{0};
    reports_t r;
    reaper->bury(pid, [&](int) { ++first; });
    reaper->bury(pid, r.for_pid(pid));
    gate.open_();
    r.wait_for(1);
    EXPECT_EQ(0, first);
}

TEST_F(Cemetery, SignalledChildGivesTheRawStatus) {
    gate_t gate;
    const pid_t pid = child_behind(gate.fds[0], gate.fds[1], 0, fork());
    reports_t r;
    reaper->bury(pid, r.for_pid(pid));
    kill(pid, SIGKILL);
    r.wait_for(1);
    EXPECT_EQ(SIGKILL, r.status[pid]);
}

// A status filed for a child nobody registered (one started with system() or
// popen()) must not reach a later child of ours that gets the same pid.
TEST_F(Cemetery, StaleStatusIsNotGivenToALaterChildWithTheSamePid) {
    const pid_t stale = reaped_unregistered_child(7);

    // Making the kernel hand out that pid again needs the right to set the
    // next pid; other processes on the machine may take it first, so retry.
    gate_t gate;
    reports_t r;
    pid_t reused = 0;
    size_t buried = 0;
    for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        if (!(last << stale - 1 << std::flush)) {
            gate.open_();
            r.wait_for(buried);
            GTEST_SKIP() << "cannot choose the next pid here";
        }
        last.close();
        const pid_t pid = child_behind(gate.fds[0], gate.fds[1], 0, reaper->fork_child());
        reaper->bury(pid, r.for_pid(pid));
        ++buried;
        if (pid == stale)
            reused = pid;
    }
    if (!reused) {
        gate.open_();
        r.wait_for(buried);
        GTEST_SKIP() << "the pid was taken by another process every time";
    }
    {
        std::lock_guard<std::mutex> l(r.m);
        EXPECT_EQ(0u, r.count.count(reused)) << "stale status delivered at registration";
    }
    gate.open_();
    r.wait_for(buried);
    EXPECT_EQ(1, r.count[reused]);
    EXPECT_EQ(0, r.status[reused]);
}
