/*
 * Exercises pel::pel_timeout_t against a GLib main loop driven by run_until and run_past, with a
 * fresh pel::pel_io_t installed as the global pel::pel_io for each test. start hands the arming to
 * that queue, so a timer fires only while the loop runs, and its slots run on the loop's thread.
 * The cases cover periodic and one-shot firing, restarts that replace the GLib source, stops
 * before or after arming, copies that share one timer, and a slot that destroys the timer. A last
 * test checks the do_main_iteraction_t singleton.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "base/do_main_iteraction.h"
#include "base/pel_timeout.h"
#include "base/pel_io.h"
#include "main_loop_runner.h"

using kavex_test::run_past;
using kavex_test::run_until;

namespace {

class Timeout : public testing::Test {
protected:
    void SetUp() override {
        // A new queue per test, so no arming queued by an earlier test can fire in this one.
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
    }
    void TearDown() override {
        // The global is cleared before the queue is freed, so the global never names a freed
        // queue.
        pel::pel_io = nullptr;
        queue.reset();
    }

    std::unique_ptr<pel::pel_io_t> queue;
};

} // namespace

TEST_F(Timeout, PeriodicFiresUntilASlotStopsIt) {
    pel::pel_timeout_t t;
    int fired = 0;
    t.signal.connect([&] {
        // Stopping from inside the slot on the third firing: with a 10 ms period, the 200 ms that
        // follow would give about twenty more firings if the stop were lost.
        if (++fired == 3)
            t.stop();
    });
    t.start(10, pel::pel_timeout_t::periodic);
    ASSERT_TRUE(run_until([&] { return fired == 3; }));
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(3, fired);
}

TEST_F(Timeout, OneShotFiresOnceAndALaterStopDoesNothing) {
    struct kind_case {
        const char* name;
        pel::pel_timeout_t::timeout_type kind;
    };
    // 7 is no named kind. The timer treats every kind other than periodic as one-shot, so both
    // rows expect exactly one firing.
    const std::vector<kind_case> cases = {
        {"one-shot", pel::pel_timeout_t::one_shot},
        {"unknown kind behaves as one-shot", static_cast<pel::pel_timeout_t::timeout_type>(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pel::pel_timeout_t t;
        int fired = 0;
        t.signal.connect([&] { ++fired; });
        t.start(10, c.kind);
        ASSERT_TRUE(run_until([&] { return fired == 1; }));
        ASSERT_TRUE(run_past(200));
        EXPECT_EQ(1, fired);
        // The one-shot has already fired, so this stop finds nothing armed and must leave the loop
        // untouched for the next row.
        t.stop();
    }
}

TEST_F(Timeout, SlotsRunInConnectionOrderOnTheLoopThread) {
    pel::pel_timeout_t t;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    t.signal.connect([&] {
        order.push_back(1);
        threads.push_back(std::this_thread::get_id());
    });
    t.signal.connect([&] {
        order.push_back(2);
        threads.push_back(std::this_thread::get_id());
    });
    // Started from another thread: the arming still happens on the loop's.
    std::thread([&] { t.start(10, pel::pel_timeout_t::one_shot); }).join();
    ASSERT_TRUE(run_until([&] { return order.size() == 2; }));
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    for (const auto& id : threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
}

TEST_F(Timeout, RestartLeavesOneSourceWithTheNewInterval) {
    pel::pel_timeout_t t;
    std::vector<guint> sources;
    // g_main_current_source is the GLib source dispatching this slot, so each recorded id tells
    // which source fired.
    t.signal.connect([&] { sources.push_back(g_source_get_id(g_main_current_source())); });
    // The first interval would not fire within the test at all.
    t.start(600000, pel::pel_timeout_t::periodic);
    t.start(10, pel::pel_timeout_t::periodic);
    ASSERT_TRUE(run_until([&] { return sources.size() >= 10; }));
    // Restarting while armed also replaces the source rather than adding one.
    t.start(10, pel::pel_timeout_t::periodic);
    const size_t before = sources.size();
    ASSERT_TRUE(run_until([&] { return sources.size() >= before + 10; }));
    t.stop();
    // All of the first ten firings come from one source: the 600000 ms source was replaced, not
    // kept alongside the 10 ms one.
    std::set<guint> distinct(sources.begin(), sources.begin() + 10);
    EXPECT_EQ(1u, distinct.size());
    // Only the last five are checked, because firings recorded just after the restart may still
    // come from the old source before the queued re-arming runs.
    std::set<guint> after_restart(sources.end() - 5, sources.end());
    EXPECT_EQ(1u, after_restart.size());
}

TEST_F(Timeout, StopBeforeTheQueuedArmingLeavesNothingArmed) {
    pel::pel_timeout_t t;
    int fired = 0;
    t.signal.connect([&] { ++fired; });
    t.start(5, pel::pel_timeout_t::periodic);
    t.stop(); // the arming is still waiting in the queue
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(0, fired);

    // And the timer can still be started afterwards.
    t.start(5, pel::pel_timeout_t::one_shot);
    ASSERT_TRUE(run_until([&] { return fired == 1; }));
}

TEST_F(Timeout, StopOfANeverStartedTimeoutDoesNothing) {
    pel::pel_timeout_t t;
    int fired = 0;
    t.signal.connect([&] { ++fired; });
    t.stop();
    t.stop();
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(0, fired);

    // The stops left nothing behind that would keep a later start from firing.
    t.start(5, pel::pel_timeout_t::one_shot);
    ASSERT_TRUE(run_until([&] { return fired == 1; }));
    // If the one-shot repeated, 200 ms of a 5 ms interval would show it many times over.
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(1, fired);
}

TEST_F(Timeout, DestroyingTheLastCopyDisarms) {
    int fired = 0;
    {
        pel::pel_timeout_t t;
        // The copy shares the timer with t: the slot connected on t fires when the copy is
        // started.
        pel::pel_timeout_t copy(t);
        t.signal.connect([&] { ++fired; });
        copy.start(5, pel::pel_timeout_t::periodic);
        ASSERT_TRUE(run_until([&] { return fired >= 1; }));
    }
    // Both copies have left scope here, and any further firing would show that the source outlived
    // them.
    const int at_destruction = fired;
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(at_destruction, fired);
}

TEST_F(Timeout, DestroyedBeforeItsArmingRunsIsNeverArmed) {
    int fired = 0;
    {
        pel::pel_timeout_t t;
        t.signal.connect([&] { ++fired; });
        t.start(5, pel::pel_timeout_t::periodic);
    }
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(0, fired);
}

TEST_F(Timeout, SlotMayDropTheLastCopy) {
    auto t = std::make_unique<pel::pel_timeout_t>();
    int fired = 0;
    t->signal.connect([&] {
        ++fired;
        // The timer is destroyed from inside its own slot. The test expects no crash and no second
        // firing of the periodic source.
        t.reset();
    });
    t->start(5, pel::pel_timeout_t::periodic);
    ASSERT_TRUE(run_until([&] { return fired == 1; }));
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(1, fired);
}

TEST(DoMainIteraction, OneInstanceWithBothFlagsOff) {
    pel::do_main_iteraction_t* it = pel::do_main_iteraction_t::instance();
    // instance() gives the same pointer on every call.
    EXPECT_EQ(it, pel::do_main_iteraction_t::instance());
    EXPECT_FALSE(it->iteration_mode);
    EXPECT_FALSE(it->active());
    it->set_active(true);
    EXPECT_TRUE(pel::do_main_iteraction_t::instance()->active());
    // The singleton outlives the test, so the flag is put back to off for any later test.
    it->set_active(false);
}
