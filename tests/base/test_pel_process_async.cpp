/*
 * Tests pel_process_async_t, which runs a program with an argument vector and calls back once, on
 * a thread other than the caller's. The callback receives the raw wait status and the child's
 * standard output and error. outcome_t stores the call under a mutex and lets the test block until
 * it arrives. The tests cover a normal exit, a program that cannot be run, stop while the child
 * runs and after it ends, a runner destroyed before its child ends, and a run with no reaper
 * fixture.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/pel_process_async.h"
#include "log_capture.h"
#include "reaper_fixture.h"
#include "temp_dir.h"

namespace {

struct outcome_t {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    int status = -1;
    std::string out;
    std::string err;
    std::thread::id thread;

    // The closure captures this, so the outcome must outlive the run; every test waits for the
    // call before its outcome goes out of scope.
    pel::pel_process_async_t::callback_t callback() {
        return [this](int s, const std::string& o, const std::string& e) {
            std::lock_guard<std::mutex> l(m);
            ++calls;
            status = s;
            out = o;
            err = e;
            thread = std::this_thread::get_id();
            cv.notify_all();
        };
    }
    void wait() {
        std::unique_lock<std::mutex> l(m);
        // The predicate covers a callback that arrived before wait was called, as well as spurious
        // wake-ups.
        cv.wait(l, [&] { return calls > 0; });
    }
};

// A shell line that waits until `flag` exists, so the test decides when the
// child ends (bounded, so that a failed test leaves no child behind).
std::vector<std::string> wait_for_file(const std::string& flag, const std::string& then) {
    // Waits at most 6000 × 0.01 s, about a minute; `then` runs only after the flag appears.
    return {"sh", "-c",
            "i=0; while [ ! -e '" + flag + "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done; " + then};
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

} // namespace

using AsyncRunner = kavex_test::reaper_fixture;

TEST_F(AsyncRunner, ReportsStatusAndBothTextsOnceOffTheCallingThread) {
    struct run_case {
        const char* name;
        std::string path;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<run_case> cases = {
        {"exit code", "sh", {"sh", "-c", "echo out; echo err >&2; exit 3"}, 768, "out\n", "err\n"},
        {"missing program", "/nonexistent/kavex-no-such-program", {"x"}, 32512, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome_t o;
        pel::pel_process_async_t p(c.path, c.args);
        p.start(o.callback());
        o.wait();
        EXPECT_EQ(c.status, o.status);
        EXPECT_EQ(c.out, o.out);
        EXPECT_EQ(c.err, o.err);
        EXPECT_NE(std::this_thread::get_id(), o.thread);
        // calls is written on the callback thread, so it is read under the lock.
        std::lock_guard<std::mutex> l(o.m);
        EXPECT_EQ(1, o.calls);
    }
}

TEST_F(AsyncRunner, StopKillsTheRunningChildAndIsHarmlessOnceItHasEnded) {
    const temp_dir_t tmp;
    const std::string& dir = tmp.path();
    outcome_t o;
    kavex_test::log_capture log(4);
    pel::pel_process_async_t p("sh", wait_for_file(dir + "/never", "exit 0"));
    p.start(o.callback());
    // The child never ends by itself; stop until the kill has landed (the
    // first calls may come before the child is known).
    for (;;) {
        // Each pass calls stop and then waits up to 10 ms for the callback; passes repeat until
        // the kill lands.
        p.stop();
        std::unique_lock<std::mutex> l(o.m);
        if (o.cv.wait_for(l, std::chrono::milliseconds(10), [&] { return o.calls > 0; }))
            break;
    }
    // A child killed by SIGKILL has a raw wait status equal to the signal number.
    EXPECT_EQ(SIGKILL, o.status);
    size_t kills = 0;
    for (const auto& line : log.lines())
        kills += line.second.rfind("Sending SIGKILL to -", 0) == 0;
    EXPECT_GE(kills, 1u);

    // Its id may belong to another process group by now: nothing is sent.
    p.stop();
    size_t kills_after = 0;
    for (const auto& line : log.lines())
        kills_after += line.second.rfind("Sending SIGKILL to -", 0) == 0;
    EXPECT_EQ(kills, kills_after);
}

TEST_F(AsyncRunner, RunnerDestroyedBeforeItsChildEndsStillReportsOnce) {
    const temp_dir_t tmp;
    const std::string& dir = tmp.path();
    outcome_t o;
    {
        pel::pel_process_async_t p("sh", wait_for_file(dir + "/go", "echo done"));
        p.start(o.callback());
    }
    touch(dir + "/go");
    o.wait();
    EXPECT_EQ(0, o.status);
    EXPECT_EQ("done\n", o.out);
    std::lock_guard<std::mutex> l(o.m);
    EXPECT_EQ(1, o.calls);
}

// No reaper fixture is set up; exit 2 still comes back as 2 << 8 = 512 together with the output.
TEST(AsyncRunnerWithoutReaper, ReportsStatus) {
    outcome_t o;
    pel::pel_process_async_t p("sh", {"sh", "-c", "echo hi; exit 2"});
    p.start(o.callback());
    o.wait();
    EXPECT_EQ(512, o.status);
    EXPECT_EQ("hi\n", o.out);
}
