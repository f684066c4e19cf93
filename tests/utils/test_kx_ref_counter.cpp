/*
 * Tests KxRefCounter, a count of running operations that a stopper can wait on. AddRef counts up,
 * and Release counts down but never below zero. Wait or TimedWait with the stop flag makes later
 * AddRef calls throw KxThreadCanceled until Reset. AddRef(1) blocks while the count is already 1.
 * If the stop flag is set during that wait, it throws without counting.
 */
#include <gtest/gtest.h>

#include <thread>

#include "utils/kx_exception.h"
#include "utils/kx_ref_counter.h"

using kavex::base::KxDeadline;
using kavex::base::KxRefCounter;
using kavex::base::KxThreadCanceled;
using kavex::base::KxTimeout;

TEST(RefCounter, CountsAndNeverGoesBelowZero)
{
    KxRefCounter counter;
    counter.Release();
    EXPECT_EQ(counter.Value(), 0u);
    counter.AddRef(0);
    counter.AddRef(0);
    EXPECT_EQ(counter.Value(), 2u);
    // A zero-length wait returns false while the count is 2 and true once it reaches 0.
    EXPECT_FALSE(counter.TimedWait(KxDeadline(KxTimeout(0, KxTimeout::Milliseconds)), 0, false));
    counter.Release();
    counter.Release();
    EXPECT_TRUE(counter.TimedWait(KxDeadline(KxTimeout(0, KxTimeout::Milliseconds)), 0, false));
}

TEST(RefCounter, StoppedCounterRefusesUntilReset)
{
    KxRefCounter counter;
    // Waiting with true sets the stop flag; the count is already 0, so the call returns at once.
    counter.Wait(0, true);
    try {
        counter.AddRef(0);
        FAIL();
    } catch (const KxThreadCanceled& e) {
        EXPECT_STREQ(e.what(), "RefCounter: thread has been canceled");
    }
    EXPECT_EQ(counter.Value(), 0u);
    counter.Reset();
    counter.AddRef(0);
    EXPECT_EQ(counter.Value(), 1u);
}

TEST(RefCounter, WaitReturnsWhenTheLastOperationEnds)
{
    KxRefCounter counter;
    counter.AddRef(0);
    std::thread worker([&] { counter.Release(); });
    // Blocks until the worker's Release brings the count to 0.
    counter.Wait(0, true);
    EXPECT_EQ(counter.Value(), 0u);
    worker.join();
}

TEST(RefCounter, LimitedAddRefThrowsWhenStoppedWhileWaiting)
{
    KxRefCounter counter;
    counter.AddRef(0);
    bool canceled = false;
    std::thread blocked([&] {
        try {
            counter.AddRef(1);
        } catch (const KxThreadCanceled&) {
            canceled = true;
        }
    });
    // Setting the stop flag wakes the blocked AddRef, which must not count.
    counter.TimedWait(KxDeadline(KxTimeout(0, KxTimeout::Milliseconds)), 5, true);
    // The first reference is released after the stop; a final count of 0 shows the blocked call
    // added nothing.
    counter.Release();
    blocked.join();
    EXPECT_TRUE(canceled);
    EXPECT_EQ(counter.Value(), 0u);
}
