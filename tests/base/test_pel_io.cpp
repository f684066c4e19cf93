/*
 * Tests pel_io_t, the queue that runs posted closures on the thread that turns GLib's default main
 * context. A post takes a due time, where 0 means now, and may come from any thread. The tests
 * cover posting order, due times, jobs that throw, and jobs posted from inside a job. They check
 * that no job runs from a nested loop while another job is still running, that such a loop does
 * not spin, and that large bursts of posts return. run_until and run_pending turn the loop on the
 * test thread, and the helper below runs one iteration by hand.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <poll.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/pel_error.h"
#include "base/pel_io.h"
#include "log_capture.h"
#include "main_loop_runner.h"

using kavex_test::run_pending;
using kavex_test::run_until;

namespace {

// One pass of the default context by hand: returns how many of the polled
// descriptors are ready right now, i.e. whether a blocking iteration would
// return at once.
int ready_descriptors_in_one_pass() {
    GMainContext* ctx = g_main_context_default();
    // The context must be acquired before prepare, query, check and dispatch can be called by
    // hand; it fails if another thread owns it.
    EXPECT_TRUE(g_main_context_acquire(ctx));
    gint priority = 0;
    g_main_context_prepare(ctx, &priority);
    GPollFD fds[64];
    gint timeout = 0;
    // If the context has more than 64 descriptors, n exceeds 64 and only the first 64 are filled,
    // so the check below catches that case.
    const gint n = g_main_context_query(ctx, priority, &timeout, fds, 64);
    EXPECT_LE(n, 64);
    // g_poll sets revents, and g_main_context_check reads them, so stale values from an earlier
    // call must not remain.
    for (gint i = 0; i < n; ++i)
        fds[i].revents = 0;
    // A timeout of 0 never blocks; the result counts the descriptors with nonzero revents, so a
    // wake-up still unread would count 1.
    const int ready = g_poll(fds, n, 0);
    // Check and dispatch complete the iteration, so whatever was ready is consumed; without them
    // the context would be left half-iterated.
    g_main_context_check(ctx, priority, fds, n);
    g_main_context_dispatch(ctx);
    g_main_context_release(ctx);
    return ready;
}

} // namespace

TEST(PelIo, JobsFromSeveralThreadsRunOnTheLoopThreadInPostingOrder) {
    pel::pel_io_t io;
    // run_until turns the default context on this thread, so this thread is the loop thread.
    const std::thread::id loop_thread = std::this_thread::get_id();
    std::mutex post_order;
    int next_seq = 0;
    std::vector<int> ran;
    std::atomic<bool> wrong_thread{false};
    // 4 threads × 2000 posts gives 8000 jobs, numbered 0 to 7999 in posting order.
    const int per_thread = 2000;
    const int threads = 4;

    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) {
                // The sequence number and the post are taken together, so the
                // number is the posting order across all threads.
                std::lock_guard<std::mutex> lock(post_order);
                const int seq = next_seq++;
                io.post(
                    [&, seq] {
                        if (std::this_thread::get_id() != loop_thread)
                            wrong_thread = true;
                        ran.push_back(seq);
                    },
                    0);
            }
        });
    // The loop runs while the posters are still posting, so jobs are taken off the queue at the
    // same time as new ones arrive.
    ASSERT_TRUE(run_until([&] { return ran.size() == size_t(per_thread * threads); }));
    for (auto& p : posters)
        p.join();
    EXPECT_FALSE(wrong_thread);
    // Job seq must be at index seq: the order in which jobs run matches the order in which they
    // were posted, across all threads.
    for (size_t i = 0; i < ran.size(); ++i)
        ASSERT_EQ(int(i), ran[i]);
}

TEST(PelIo, FutureJobRunsAtItsTimeNotBeforeAndDoesNotHoldBackLaterImmediateJobs) {
    pel::pel_io_t io;
    // time() has whole-second resolution, so the job must not run before the clock reads due,
    // which is two to three seconds away.
    const time_t due = time(nullptr) + 2;
    std::atomic<time_t> ran_at{0};
    bool future_ran_before_immediate = false;
    bool immediate_ran = false;
    io.post([&] { ran_at = time(nullptr); }, due);
    io.post(
        [&] {
            immediate_ran = true;
            future_ran_before_immediate = ran_at != 0;
        },
        0);
    ASSERT_TRUE(run_until([&] { return ran_at != 0; }));
    EXPECT_TRUE(immediate_ran);
    // The immediate job was posted after the future one, yet it must run without waiting for it.
    EXPECT_FALSE(future_ran_before_immediate);
    EXPECT_GE(ran_at.load(), due);
}

TEST(PelIo, PastDueTimeRunsAtOnce) {
    pel::pel_io_t io;
    std::vector<int> ran;
    // A due time 100 seconds in the past counts as due now, so job 1 keeps its place ahead of job
    // 2.
    io.post([&] { ran.push_back(1); }, time(nullptr) - 100);
    io.post([&] { ran.push_back(2); }, 0);
    ASSERT_TRUE(run_until([&] { return ran.size() == 2; }));
    EXPECT_EQ((std::vector<int>{1, 2}), ran);
}

TEST(PelIo, ThrowingJobIsLoggedAndTheNextOneStillRuns) {
    struct thrower {
        const char* name;
        std::function<void()> job;
        std::string logged;
    };
    const std::vector<thrower> cases = {
        {"program error", [] { throw pel::pel_error_t("", "cannot do it"); }, "cannot do it"},
        {"standard error", [] { throw std::runtime_error("broken"); }, "broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new queue and log capture, so the first thrower cannot affect the
        // second case.
        pel::pel_io_t io;
        kavex_test::log_capture log(4);
        bool next_ran = false;
        io.post(c.job, 0);
        io.post([&] { next_ran = true; }, 0);
        ASSERT_TRUE(run_until([&] { return next_ran; }));
        EXPECT_TRUE(log.has(4, c.logged));
    }
}

TEST(PelIo, JobPostedFromAJobRunsAfterTheJobsAlreadyDue) {
    pel::pel_io_t io;
    std::vector<char> ran;
    io.post(
        [&] {
            ran.push_back('A');
            // C is posted while A runs, and B is already queued by then, so C must come last.
            io.post([&] { ran.push_back('C'); }, 0);
        },
        0);
    io.post([&] { ran.push_back('B'); }, 0);
    ASSERT_TRUE(run_until([&] { return ran.size() == 3; }));
    EXPECT_EQ((std::vector<char>{'A', 'B', 'C'}), ran);
}

TEST(PelIo, NothingRunsInsideANestedLoopUntilTheOuterJobReturns) {
    pel::pel_io_t io;
    std::vector<std::string> events;
    std::atomic<bool> posted{false};
    bool inner_ran_during_nested_loop = false;
    io.post(
        [&] {
            events.push_back("outer begins");
            // The thread posts while the outer job still runs; run_until below turns a loop nested
            // inside the job.
            std::thread poster([&] {
                io.post([&] { events.push_back("second"); }, 0);
                io.post([&] { events.push_back("third"); }, 0);
                posted = true;
            });
            // A nested loop, as a modal dialog runs one.
            EXPECT_TRUE(run_until([&] { return posted.load(); }));
            poster.join();
            // After the join, every post is queued; if the queue ran jobs from the nested loop,
            // "second" and "third" would now be in events.
            run_pending();
            inner_ran_during_nested_loop = events.size() != 1;
            events.push_back("outer ends");
        },
        0);
    // The four events are "outer begins", "outer ends", "second" and "third".
    ASSERT_TRUE(run_until([&] { return events.size() == 4; }));
    EXPECT_FALSE(inner_ran_during_nested_loop);
    EXPECT_EQ((std::vector<std::string>{"outer begins", "outer ends", "second", "third"}), events);
}

// What the quit asks from a nested loop: whether a job further up holds the
// queue.
TEST(PelIo, HeldOnlyWhileAJobRunsAlsoInItsNestedLoop) {
    struct look_t {
        pel::pel_io_t io;
        std::vector<bool> seen;
        // Called by GLib from the nested loop inside the job; returning FALSE removes the idle
        // source after a single call.
        static gboolean from_nested_loop(gpointer data) {
            look_t* self = static_cast<look_t*>(data);
            self->seen.push_back(self->io.held());
            return FALSE;
        }
    } look;
    // The queue is not held before any job runs.
    EXPECT_FALSE(look.io.held());
    look.io.post(
        [&] {
            look.seen.push_back(look.io.held());
            g_idle_add(&look_t::from_nested_loop, &look);
            // A nested loop, as a modal dialog runs one.
            EXPECT_TRUE(run_until([&] { return look.seen.size() == 2; }));
        },
        0);
    ASSERT_TRUE(run_until([&] { return look.seen.size() == 2; }));
    // Lets the job that ran the nested loop finish, so held() is read after it has returned.
    run_pending();
    EXPECT_EQ((std::vector<bool>{true, true}), look.seen);
    EXPECT_FALSE(look.io.held());
}

TEST(PelIo, NestedLoopDoesNotSpinOnAPendingWakeUp) {
    pel::pel_io_t io;
    int ready_in_nested_loop = -1;
    bool later_ran = false;
    io.post(
        [&] {
            // The thread is joined before the job goes on, so the wake-up is sent while the job
            // still holds the queue.
            std::thread([&] { io.post([&] { later_ran = true; }, 0); }).join();
            // The first pass may still carry the context's own wake-up; from the
            // second on nothing may be ready while the job waits.
            ready_descriptors_in_one_pass();
            // 0 means the queue's wake-up descriptor is not left readable while the queue is held,
            // so a nested loop waits instead of spinning.
            ready_in_nested_loop = ready_descriptors_in_one_pass();
        },
        0);
    // The job posted from the thread still runs once the outer job returns.
    ASSERT_TRUE(run_until([&] { return later_ran; }));
    EXPECT_EQ(0, ready_in_nested_loop);
}

TEST(PelIo, BurstOfPostsFromTheLoopThreadNeverBlocks) {
    pel::pel_io_t io;
    // If each post wrote its own wake-up, 100000 posts with no reader would fill the pipe and
    // block.
    const int burst = 100000;
    std::vector<int> ran;
    ran.reserve(burst);
    bool posted_all = false;
    // Posted from inside a job: nobody reads the wake-up pipe meanwhile, so a
    // post that waited for room in it would never return.
    io.post(
        [&] {
            for (int i = 0; i < burst; ++i)
                io.post([&ran, i] { ran.push_back(i); }, 0);
            posted_all = true;
        },
        0);
    ASSERT_TRUE(run_until([&] { return ran.size() == size_t(burst); }));
    EXPECT_TRUE(posted_all);
    for (int i = 0; i < burst; ++i)
        ASSERT_EQ(i, ran[i]);
}

TEST(PelIo, BurstFromAnotherThreadBeforeTheLoopRunsNeverBlocks) {
    pel::pel_io_t io;
    const int burst = 100000;
    std::atomic<int> ran{0};
    // No loop turns while this thread posts, so nothing drains the wake-up pipe.
    std::thread poster([&] {
        for (int i = 0; i < burst; ++i)
            io.post([&] { ++ran; }, 0);
    });
    poster.join(); // would hang here if the pipe filled up
    // All 100000 jobs still run once the loop turns.
    ASSERT_TRUE(run_until([&] { return ran == burst; }));
}
