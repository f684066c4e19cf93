/*
 * Checks pel::batched_handover_t, which takes events pushed from any thread and runs them when the
 * GLib main loop turns, in slices, through a pel_io_t. The tests require that each pushing
 * thread's order is kept and that an idle source at GTK's redraw priority runs between slices. A
 * burst of pushes may leave at most two entries queued in io. A throwing event is logged and the
 * next still runs, and events waiting when the object ends never run.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <glib.h>

#include "base/batched_handover.h"
#include "base/pel_io.h"
#include "log_capture.h"
#include "main_loop_runner.h"

using kavex_test::run_pending;
using kavex_test::run_until;

namespace {

// Keeps the GTK thread busy as a heavy event would.
void busy_for_ms(int ms) {
    // g_get_monotonic_time counts microseconds, so busy_for_ms(1) spins for 1000 of them. It spins
    // rather than sleeps, so the loop thread cannot do anything else meanwhile.
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
    }
}

TEST(BatchedHandover, RunsEveryEventInOrderAndLetsTheWindowRedrawBetweenSlices) {
    pel::pel_io_t io;
    pel::batched_handover_t handover(io, 5);
    const int events = 200;
    std::vector<int> ran;
    for (int i = 0; i < events; ++i)
        handover.push([&ran, i] {
            busy_for_ms(1);
            ran.push_back(i);
        });
    // At GTK's redraw priority, as the window's drawing is: how far the
    // events had come when it ran.
    struct redraw_t {
        static gboolean run(gpointer data) {
            redraw_t* self = static_cast<redraw_t*>(data);
            // Records how many events had run when the redraw came; -1 means it never ran.
            self->seen = static_cast<long>(self->ran->size());
            return FALSE;
        }
        const std::vector<int>* ran;
        long seen;
    } redraw{&ran, -1};
    g_idle_add_full(G_PRIORITY_HIGH_IDLE + 20, &redraw_t::run, &redraw, nullptr);
    // waiting() counts the pushed events not yet run.
    ASSERT_TRUE(run_until([&] { return handover.waiting() == 0; }));
    std::vector<int> expected(events);
    for (int i = 0; i < events; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(expected, ran);
    // The first slice ran before the redraw, the rest after it.
    EXPECT_GT(redraw.seen, 0);
    EXPECT_LT(redraw.seen, events);
}

TEST(BatchedHandover, ABurstFromFourThreadsKeepsEachThreadsOrderAndTheQueueShort) {
    pel::pel_io_t io;
    pel::batched_handover_t handover(io, 10);
    const int threads = 4;
    const int per_thread = 20000;
    std::vector<std::array<int, 2>> ran;
    {
        // The loop does not turn meanwhile: a push that waited for the GTK
        // thread would never return.
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < per_thread; ++i)
                    handover.push([&ran, t, i] { ran.push_back({{t, i}}); });
            });
        for (std::thread& w : workers)
            w.join();
    }
    // All 80000 events wait, yet io holds a single entry, so pushes made while one is already
    // queued must not queue another.
    EXPECT_EQ(static_cast<size_t>(threads * per_thread), handover.waiting());
    EXPECT_EQ(1u, io.queued());
    size_t longest = 0;
    ASSERT_TRUE(run_until([&] {
        longest = std::max(longest, io.queued());
        return handover.waiting() == 0;
    }));
    // io may hold at most two entries at any point while the events are drained.
    EXPECT_LE(longest, 2u);
    ASSERT_EQ(static_cast<size_t>(threads * per_thread), ran.size());
    // next[t] is the index expected next from thread t. Threads may interleave, but each thread's
    // events must arrive as 0, 1, 2 and so on.
    std::array<int, threads> next{};
    for (const auto& r : ran) {
        ASSERT_EQ(next[static_cast<size_t>(r[0])], r[1]) << "thread " << r[0];
        ++next[static_cast<size_t>(r[0])];
    }
}

TEST(BatchedHandover, AFailingEventIsLoggedAndTheNextOneRuns) {
    pel::pel_io_t io;
    pel::batched_handover_t handover(io, 10);
    kavex_test::log_capture log(LOG_WARNING);
    bool next_ran = false;
    handover.push([] { throw std::runtime_error("cannot show the result"); });
    handover.push([&] { next_ran = true; });
    ASSERT_TRUE(run_until([&] { return handover.waiting() == 0; }));
    EXPECT_TRUE(next_ran);
    EXPECT_TRUE(log.has(LOG_WARNING, "cannot show the result"));
}

TEST(BatchedHandover, EventsStillWaitingWhenItEndsAreDropped) {
    pel::pel_io_t io;
    bool ran = false;
    {
        auto handover = std::make_unique<pel::batched_handover_t>(io, 10);
        // A first slice runs, the rest waits for the resume.
        for (int i = 0; i < 50; ++i)
            handover->push([&ran] {
                busy_for_ms(1);
                ran = true;
            });
        // Waits until the first slice has run, then clears the flag so that any later run shows.
        ASSERT_TRUE(run_until([&] { return ran; }));
        ran = false;
    }
    run_pending();
    EXPECT_TRUE(kavex_test::run_past(50));
    // The handover ended with events still waiting; turning the loop afterwards must not run them.
    EXPECT_FALSE(ran);
}

} // namespace
