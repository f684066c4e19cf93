/*
 * Tests pel_process_t, which runs a shell line as a child process. It reports `started` on the
 * calling thread, `exited_reaper` on the reaper fixture's thread, and then `exited_gui` on the
 * test thread through the pel_io job queue. ShellRunner installs a new queue as pel::pel_io for
 * each test. journal_t records each report together with the thread it arrived on and its raw wait
 * status. The tests cover report order, registering the child before it runs, restarting with
 * force, stop, a runner destroyed before its child ends, and set_command.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/pel_process.h"
#include "base/pel_io.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "reaper_fixture.h"
#include "temp_dir.h"

using kavex_test::run_pending;
using kavex_test::run_until;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    // stat follows symlinks and returns 0 for any existing entry.
    return stat(path.c_str(), &st) == 0;
}

// The temporary stream is closed at the end of the statement, so the file exists and holds "x"
// before the next line runs.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a runner reported, in order, with the thread of each report.
struct journal_t {
    // Reports come from both the reaper thread and the GTK thread, so every access takes the lock.
    std::mutex m;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::vector<int> statuses;

    // Reports without a status, such as `started`, record 0.
    void add(const std::string& what, int status = 0) {
        std::lock_guard<std::mutex> l(m);
        events.push_back(what);
        threads.push_back(std::this_thread::get_id());
        statuses.push_back(status);
    }
    size_t count(const std::string& what) {
        std::lock_guard<std::mutex> l(m);
        size_t n = 0;
        for (const auto& e : events)
            n += e == what;
        return n;
    }
    void watch(pel::pel_process_t& p) {
        p.started.connect([this] { add("started"); });
        p.exited_reaper.connect([this](int s) { add("exited_reaper", s); });
        p.exited_gui.connect([this](int s) { add("exited_gui", s); });
    }
};

class ShellRunner : public kavex_test::reaper_fixture {
protected:
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
    }
    void TearDown() override {
        // TearDown stops the reaper fixture before it clears pel::pel_io and destroys the queue,
        // the reverse of the SetUp order.
        kavex_test::reaper_fixture::TearDown();
        pel::pel_io = nullptr;
        queue.reset();
    }

    std::unique_ptr<pel::pel_io_t> queue;
    const temp_dir_t tmp;
    // tmp is declared before dir, so it is constructed first and the reference is valid.
    const std::string& dir = tmp.path();
    // The fixture is built on the thread that turns the loop, which the tests treat as the GTK
    // thread.
    const std::thread::id gtk_thread = std::this_thread::get_id();
};

// A command that ends when `flag` appears (or after a minute or more, so that
// a failed test leaves no child behind).
std::string wait_for(const std::string& flag) {
    // Waits at most 6000 × 0.01 s, about a minute; the single quotes keep the path one word, as
    // long as it contains no quote.
    return "i=0; while [ ! -e '" + flag + "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done";
}

} // namespace

TEST_F(ShellRunner, RunsAShellLineAndReportsTheExitOnTheReaperThenOnTheGtkThread) {
    // exit 3 gives a raw wait status of 3 << 8 = 768, which both exit reports carry.
    pel::pel_process_t p("echo hi | tr h H > '" + dir + "/out'; exit 3");
    journal_t j;
    j.watch(p);
    bool active_at_reaper_report = true;
    // active() is read during the reaper's report and must already be false by then.
    p.exited_reaper.connect([&](int) { active_at_reaper_report = p.active(); });
    p.start(false);
    ASSERT_TRUE(run_until([&] { return j.count("exited_gui") == 1; }));
    // Drains any later reports, so the full list below would show an extra one.
    run_pending();

    EXPECT_EQ((std::vector<std::string>{"started", "exited_reaper", "exited_gui"}), j.events);
    EXPECT_EQ(gtk_thread, j.threads[0]);
    EXPECT_EQ(io_thread_id, j.threads[1]);
    EXPECT_EQ(gtk_thread, j.threads[2]);
    EXPECT_EQ(768, j.statuses[1]);
    EXPECT_EQ(768, j.statuses[2]);
    EXPECT_FALSE(active_at_reaper_report);
    EXPECT_FALSE(p.active());
    EXPECT_EQ("Hi\n", read_file(dir + "/out"));
}

TEST_F(ShellRunner, ChildDoesNotRunBeforeItIsRegistered) {
    const std::string mark = dir + "/ran";
    pel::pel_process_t p("touch '" + mark + "'");
    bool ran_before_registration = true;
    bool active_when_started = false;
    // `started` comes after the registration and before the child may exec.
    p.started.connect([&] {
        // If the file is missing when `started` fires, the child had not yet run touch.
        ran_before_registration = exists(mark);
        active_when_started = p.active();
    });
    journal_t j;
    j.watch(p);
    p.start(false);
    ASSERT_TRUE(run_until([&] { return j.count("exited_gui") == 1; }));
    EXPECT_FALSE(ran_before_registration);
    EXPECT_TRUE(active_when_started);
    EXPECT_TRUE(exists(mark));
    EXPECT_EQ(0, j.statuses.back());
}

TEST_F(ShellRunner, StartWhileActiveNeedsForce) {
    const std::string go = dir + "/go";
    const std::string cmd = wait_for(go);
    pel::pel_process_t p(cmd);
    journal_t j;
    j.watch(p);
    kavex_test::log_capture log(4);
    p.start(false);
    // The second start without force is refused and logged, and `started` still counts one.
    p.start(false);
    EXPECT_EQ(1u, j.count("started"));
    EXPECT_TRUE(log.has(4, "pel_process: '" + cmd + "' already active"));
    // Forcing starts a second child while the first still waits; touching the flag ends both,
    // which gives two exits of each kind.
    p.start(true);
    EXPECT_EQ(2u, j.count("started"));
    touch(go);
    ASSERT_TRUE(run_until([&] { return j.count("exited_gui") == 2; }));
    EXPECT_EQ(2u, j.count("exited_reaper"));
    EXPECT_FALSE(p.active());
}

TEST_F(ShellRunner, StopSignalsTheGroupAndIsSilentWhenIdle) {
    kavex_test::log_capture log(4);
    pel::pel_process_t p(wait_for(dir + "/never"));
    // stop on a runner with no child logs nothing.
    p.stop();
    EXPECT_TRUE(log.lines().empty());

    journal_t j;
    j.watch(p);
    p.start(false);
    ASSERT_TRUE(p.active());
    p.stop();
    ASSERT_TRUE(run_until([&] { return j.count("exited_gui") == 1; }));
    // A child killed by SIGTERM has a raw wait status equal to the signal number.
    EXPECT_EQ(SIGTERM, j.statuses.back());
    bool logged_kill = false;
    for (const auto& l : log.lines())
        logged_kill |= l.first == 4 && l.second.rfind("kill -", 0) == 0;
    EXPECT_TRUE(logged_kill);
}

TEST_F(ShellRunner, RunnerDestroyedBeforeItsChildEndsStillReportsOnce) {
    const std::string go = dir + "/go";
    journal_t j;
    {
        pel::pel_process_t p(wait_for(go));
        // The signals are connected on the copy, yet it sees p's child as active, so the two share
        // the run's state.
        pel::pel_process_t copy(p);
        j.watch(copy);
        p.start(false);
        EXPECT_TRUE(copy.active());
    }
    // Both runner objects are gone before the child is allowed to end.
    touch(go);
    ASSERT_TRUE(run_until([&] { return j.count("exited_gui") == 1; }));
    run_pending();
    // Each report arrives once, even though two runner objects shared the run.
    EXPECT_EQ(1u, j.count("exited_reaper"));
    EXPECT_EQ(1u, j.count("exited_gui"));
}

TEST_F(ShellRunner, SetCommandIsUsedByTheNextStart) {
    pel::pel_process_t p("exit 1");
    p.set_command("exit 4");
    EXPECT_EQ("exit 4", p.get_command());
    journal_t j;
    j.watch(p);
    p.start(false);
    ASSERT_TRUE(run_until([&] { return j.count("exited_gui") == 1; }));
    // exit 4 gives a raw wait status of 4 << 8 = 1024.
    EXPECT_EQ(4 << 8, j.statuses.back());
}
