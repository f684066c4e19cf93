#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "eventually.h"
#include "utils/kx_event.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::base::KxEventItem;
using kavex::base::KxMultiEvent;
using kavex::base::KxTimedOut;
using kavex::base::KxTimeout;

namespace {

KxEventItem Item(unsigned code) { return KxEventItem(code, boost::any(0)); }

KxDeadline Now() { return KxDeadline(KxTimeout(0, KxTimeout::Milliseconds)); }

} // namespace

TEST(MultiEvent, SetLeavesOneItemForOneWaiter)
{
    KxMultiEvent event("test");
    event.Set(Item(0x103));
    event.Set(Item(0x104));
    EXPECT_EQ(event.TimedWait(Now()).first, 0x104u) << "the second Set replaces the first";
    EXPECT_THROW(event.TimedWait(Now()), KxTimedOut);
}

TEST(MultiEvent, ItemsOutsideTheAcceptedCodesStay)
{
    KxMultiEvent event("test");
    event.Set(Item(0x103));
    EXPECT_THROW(event.TimedWait(std::set<unsigned>{0x106}, Now()), KxTimedOut);
    EXPECT_EQ(event.TimedWait(Now()).first, 0x103u);
}

TEST(MultiEvent, BroadcastReachesEveryThreadOnceIncludingLateOnes)
{
    KxMultiEvent event("test");
    std::atomic<int> received{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.TimedWait(KxDeadline(KxTimeout(30, KxTimeout::Seconds))).first == 0x101)
                ++received;
            // A second wait by the same thread finds nothing new.
            EXPECT_THROW(event.TimedWait(Now()), KxTimedOut);
        });
    }
    event.Broadcast(KxEventItem(0x101, boost::any(0)));
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(received.load(), 3);
    // A thread that starts waiting after the broadcast still receives it
    // once (this one: thread ids of ended threads may be reused).
    EXPECT_EQ(event.TimedWait(Now()).first, 0x101u);
    EXPECT_THROW(event.TimedWait(Now()), KxTimedOut);
}

TEST(MultiEvent, BroadcastGoesBeforeThePendingItemAndKeepsItsPayload)
{
    KxMultiEvent event("test");
    event.Set(Item(0x103));
    event.Broadcast(KxEventItem(0x105, boost::any(42ul)));
    const KxEventItem first = event.TimedWait(Now());
    EXPECT_EQ(first.first, 0x105u);
    EXPECT_EQ(boost::any_cast<unsigned long>(first.second), 42ul);
    EXPECT_EQ(event.TimedWait(Now()).first, 0x103u);
}

TEST(MultiEvent, BroadcastOfZeroWithdrawsTheBroadcast)
{
    KxMultiEvent event("test");
    event.Broadcast(Item(0x101));
    event.Broadcast(Item(0));
    EXPECT_THROW(event.TimedWait(Now()), KxTimedOut);
}

namespace {

// Waits until `n` threads block in the event; false after a generous bound.
bool WaitForWaiters(const KxMultiEvent& event, int n)
{
    return kavex_test::eventually([&] { return event.Waiters() == n; });
}

} // namespace

TEST(MultiEvent, DestructionReleasesEveryWaiterAndWaitsForThemToLeave)
{
    // A waiter released by the destructor must be done with the event before
    // the destructor returns; one still leaving its wait would touch freed
    // memory, which the sanitizers of the test build report. The race is
    // narrow, so the destruction is repeated.
    for (const int waiters : {1, 2, 8}) {
        SCOPED_TRACE(waiters);
        for (int round = 0; round < 100; ++round) {
            std::unique_ptr<KxMultiEvent> event(new KxMultiEvent("test"));
            KxMultiEvent* raw = event.get();
            std::vector<unsigned> got(static_cast<size_t>(waiters), 0);
            std::vector<std::thread> threads;
            for (int i = 0; i < waiters; ++i) {
                threads.emplace_back([raw, &got, i] {
                    // Only the destructor can end these waits: an accepted
                    // code nobody sets, or a deadline far away.
                    if (i % 2 == 0)
                        got[static_cast<size_t>(i)] =
                            raw->TimedWait(std::set<unsigned>{0x106}, kavex::base::kDeadlineInfinite).first;
                    else
                        got[static_cast<size_t>(i)] =
                            raw->TimedWait(KxDeadline(KxTimeout(600, KxTimeout::Seconds))).first;
                });
            }
            const bool blocked = WaitForWaiters(*raw, waiters);
            event.reset();
            for (std::thread& t : threads)
                t.join();
            ASSERT_TRUE(blocked) << "the waiters never blocked";
            for (unsigned code : got)
                ASSERT_EQ(code, kavex::base::kEventStop.first);
        }
    }
}
