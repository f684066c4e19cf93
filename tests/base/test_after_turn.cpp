/*
 * Checks pel::after_turn_t on a GLib main loop. However often ask() is called within one turn, it
 * must give one call, and that call must come before an idle source at GTK's redraw priority.
 * run_now() replaces a pending call. The call may ask again from inside itself, and an exception
 * it throws is logged as a warning. Destroying the object drops a call still pending.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib.h>

#include "base/after_turn.h"
#include "log_capture.h"
#include "main_loop_runner.h"

using kavex_test::run_until;

namespace {

TEST(AfterTurn, ManyAsksInOneTurnGiveOneCallBeforeTheWindowIsDrawn) {
    std::vector<std::string> order;
    pel::after_turn_t call([&] { order.push_back("call"); });
    // As GTK's redrawing is queued, at its priority.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) -> gboolean {
            static_cast<std::vector<std::string>*>(data)->push_back("redraw");
            return FALSE;
        },
        &order, nullptr);
    for (int i = 0; i < 100; ++i)
        call.ask();
    EXPECT_TRUE(call.pending());
    EXPECT_TRUE(order.empty()) << "not before the turn is over";
    ASSERT_TRUE(kavex_test::run_until_idle());
    // The redraw source was added before any ask, yet the call must run first.
    EXPECT_EQ((std::vector<std::string>{"call", "redraw"}), order);
    EXPECT_FALSE(call.pending());

    // The next turn's asks get a call of their own.
    call.ask();
    ASSERT_TRUE(kavex_test::run_until_idle());
    // Three entries: the first call, the redraw and this turn's single call. The redraw returned
    // FALSE, so it does not come back.
    EXPECT_EQ(3u, order.size());
}

TEST(AfterTurn, RunNowTakesThePendingCallsPlace) {
    int calls = 0;
    pel::after_turn_t call([&] { ++calls; });
    call.run_now();
    // With nothing asked, run_now() runs nothing.
    EXPECT_EQ(0, calls) << "nothing was asked";
    call.ask();
    call.run_now();
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(call.pending());
    ASSERT_TRUE(kavex_test::run_until_idle());
    // Still one: run_now() took the queued call away, so the idle turn runs nothing more.
    EXPECT_EQ(1, calls);
}

TEST(AfterTurn, TheCallMayAskAgainAndAFailureIsLogged) {
    kavex_test::log_capture log(LOG_WARNING);
    int calls = 0;
    std::unique_ptr<pel::after_turn_t> call;
    call.reset(new pel::after_turn_t([&] {
        if (++calls == 1) {
            // This ask, made inside the call before it throws, must still bring a second call,
            // which run_until waits for.
            call->ask();
            throw std::runtime_error("cannot draw the numbers");
        }
    }));
    call->ask();
    ASSERT_TRUE(run_until([&] { return calls == 2; }));
    EXPECT_TRUE(log.has(LOG_WARNING, "cannot draw the numbers"));
    EXPECT_FALSE(call->pending());
}

TEST(AfterTurn, APendingCallEndsWithItsObject) {
    int calls = 0;
    {
        pel::after_turn_t call([&] { ++calls; });
        call.ask();
    }
    ASSERT_TRUE(kavex_test::run_until_idle());
    // The call was asked but its object ended before the loop turned.
    EXPECT_EQ(0, calls);
}

} // namespace
