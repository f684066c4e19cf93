#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/child_exit.h"
#include "base/pel_process.h"
#include "base/pel_process_async.h"
#include "base/pel_process_bounded.h"
#include "base/pel_system.h"
#include "kavexdc/kavexd_process.h"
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

// Waits until `pid`, a child of this process, has ended, without collecting
// it; false when it is gone already (somebody else collected it).
bool ended_uncollected(pid_t pid) {
    siginfo_t info;
    for (;;) {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Lets the reaper handle a SIGCHLD: a child registered with it has ended and
// been reported. A reaper that collected any child it found would take every
// other ended child of the process on the way.
void reapers_turn() { EXPECT_EQ(0, pel::pel_system("/bin/true", {"true"})); }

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

// A child that ended before its runner registered it stays unreaped until
// then, so that its id cannot be given to a later child meanwhile (whose
// runner would otherwise be handed the earlier child's status); the
// registration reports it at once.
TEST_F(Cemetery, ChildEndedBeforeRegistrationIsReportedAtOnceOnTheCallersThread) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(3);
    ASSERT_TRUE(ended_uncollected(pid));
    reapers_turn();
    ASSERT_TRUE(ended_uncollected(pid)) << "collected before it was registered";
    reports_t r;
    reaper->bury(pid, r.for_pid(pid));
    // Delivered inside bury, no waiting.
    ASSERT_EQ(1, r.count[pid]);
    EXPECT_EQ(768, r.status[pid]);
    EXPECT_EQ(std::this_thread::get_id(), r.thread[pid]);
    EXPECT_FALSE(ended_uncollected(pid));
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

namespace {

// The raw wait status of a child that its runner saw exiting with `code`;
// -1 when the runner could not learn it.
struct runner_row_t {
    const char* name;
    std::function<int(int code)> run;
};

std::string exit_with(int code) { return "exit " + std::to_string(code); }

// Every way the program, a library it uses or a test harness inside it
// starts a child: the runners whose children the reaper collects, and
// those that wait for their children by their id themselves (the bounded
// runs and the daemon's start among them).
const std::vector<runner_row_t>& runner_rows() {
    static const std::vector<runner_row_t> rows = {
        {"synchronous run",
         [](int code) {
             return pel::pel_system("/bin/sh", {"sh", "-c", exit_with(code)});
         }},
        {"asynchronous run",
         [](int code) {
             std::promise<int> status;
             pel::pel_process_async_t run("/bin/sh", {"sh", "-c", exit_with(code)});
             run.start([&status](int s, const std::string&, const std::string&) { status.set_value(s); });
             return status.get_future().get();
         }},
        {"bounded run",
         [](int code) {
             return pel::run_bounded("/bin/sh", {"sh", "-c", exit_with(code)}, 600000).status;
         }},
        {"the daemon's start",
         [](int code) {
             int status = -1;
             kavex::dc::kavexd_process_t start({"/bin/sh", "-c", exit_with(code), "sh"}, "/nonexistent/socket",
                                               "/nonexistent/pid");
             start.on_started.connect([&status](int s, const std::string&) { status = s; });
             start.start();
             return status;
         }},
        {"shell runner",
         [](int code) {
             auto status = std::make_shared<std::promise<int>>();
             pel::pel_process_t run(exit_with(code));
             run.exited_reaper.connect([status](int s) { status->set_value(s); });
             run.start(false);
             return status->get_future().get();
         }},
        {"a child the reaper was not given",
         [](int code) {
             const pid_t pid = fork();
             if (pid == 0)
                 _exit(code);
             if (!ended_uncollected(pid))
                 return -1;
             reapers_turn();
             int status = 0;
             return waitpid(pid, &status, 0) == pid ? status : -1;
         }},
        {"popen",
         [](int code) {
             FILE* out = popen(("echo $$; " + exit_with(code)).c_str(), "r");
             if (!out)
                 return -1;
             pid_t pid = 0;
             if (fscanf(out, "%d", &pid) == 1 && ended_uncollected(pid))
                 reapers_turn();
             return pclose(out);
         }},
        {"system", [](int code) { return system(exit_with(code).c_str()); }},
    };
    return rows;
}

} // namespace

// The reaper collects only the children it was given: every runner, the
// program's and those of the libraries and harnesses beside it, learns how
// its own child ended, also while many children end at once.
TEST_F(Cemetery, EveryRunnerLearnsHowItsOwnChildEnded) {
    int code = 0;
    for (const runner_row_t& row : runner_rows()) {
        SCOPED_TRACE(row.name);
        ++code;
        EXPECT_EQ(code << 8, row.run(code));
    }

    // All at once, from several threads, round after round.
    const int threads = 6;
    const int rounds = 4;
    std::mutex misread_lock;
    std::map<std::string, int> misread; // runner, runs
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([t, &misread_lock, &misread] {
            for (int round = 0; round < rounds; ++round) {
                for (size_t r = 0; r < runner_rows().size(); ++r) {
                    const int code = 1 + (t * 31 + round * 7 + static_cast<int>(r)) % 100;
                    if (runner_rows()[r].run(code) != code << 8) {
                        std::lock_guard<std::mutex> lock(misread_lock);
                        ++misread[runner_rows()[r].name];
                    }
                }
            }
        });
    }
    for (std::thread& t : running)
        t.join();
    for (const auto& m : misread)
        ADD_FAILURE() << m.first << ": " << m.second << " of " << threads * rounds << " runs misread";
}
