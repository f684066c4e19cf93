/*
 * Tests KxTime, a time point held as a boost::xtime, and KxDeadline, a time point built from a
 * time-out. Nanoseconds are normalised into 0..999999999. An infinite time is stored as -1 seconds
 * and -1 nanoseconds and compares above every finite time. Differences come back as KxTimeout
 * values in whole milliseconds. A passed deadline becomes infinite when it is copied or when
 * arithmetic moves it into the past, while assignment keeps the passed value.
 */
#include <gtest/gtest.h>

#include "utils/kx_time.h"

using kavex::base::KxDeadline;
using kavex::base::KxTime;
using kavex::base::KxTimeout;

namespace {

// Builds a time point from raw seconds and nanoseconds and leaves the normalising to KxTime.
KxTime At(int64_t sec, int64_t nsec)
{
    boost::xtime xt;
    xt.sec = sec;
    xt.nsec = nsec;
    return KxTime(xt);
}

int Ms(const KxTimeout& t) { return t.AsUnit(KxTimeout::Milliseconds); }

KxTime Infinite()
{
    // An infinite time point, made by marking a zero time as infinite.
    KxTime t(At(0, 0));
    t.Infinite();
    return t;
}

// Waits until the clock has moved past the given time point.
void SpinPast(const KxTime& t)
{
    // Busy-waits; KxTime() is read again on each pass.
    while (!(t < KxTime())) {
    }
}

} // namespace

TEST(KxTime, Normalisation)
{
    // 1000000000 ns carries into the seconds, turning 10 s into 11 s 0 ns; -1 ns borrows, giving 9
    // s 999999999 ns.
    KxTime up = At(10, 1000000000);
    EXPECT_EQ(up.AsXTime().sec, 11);
    EXPECT_EQ(up.AsXTime().nsec, 0);
    KxTime down = At(10, -1);
    EXPECT_EQ(down.AsXTime().sec, 9);
    EXPECT_EQ(down.AsXTime().nsec, 999999999);
    KxTime inf = Infinite();
    inf.Normalize();
    EXPECT_TRUE(inf.IsInfinite());
    EXPECT_EQ(inf.AsXTime().sec, -1);
    EXPECT_EQ(inf.AsXTime().nsec, -1);
}

TEST(KxTime, AddingAndSubtractingTimeouts)
{
    KxTime t = At(10, 600000000);
    // 10.6 s plus 2.5 s is 13.1 s; subtracting the same amount restores the start.
    t += KxTimeout(2500, KxTimeout::Milliseconds);
    EXPECT_EQ(t.AsXTime().sec, 13);
    EXPECT_EQ(t.AsXTime().nsec, 100000000);
    t -= KxTimeout(2500, KxTimeout::Milliseconds);
    EXPECT_EQ(t, At(10, 600000000));
    KxTime sum = KxTimeout(1, KxTimeout::Seconds) + At(10, 0);
    EXPECT_EQ(sum, At(11, 0));
    EXPECT_EQ(At(10, 0) + KxTimeout(1, KxTimeout::Seconds), At(11, 0));

    KxTime a = At(10, 0);
    // Adding or subtracting the infinite time-out makes the time infinite.
    a += KxTimeout();
    EXPECT_TRUE(a.IsInfinite());
    KxTime b = At(10, 0);
    b -= KxTimeout();
    EXPECT_TRUE(b.IsInfinite());
}

TEST(KxTime, Differences)
{
    // A negative span gives the infinite time-out, a finite time minus infinity gives 0 ms, and
    // infinity minus a finite time is infinite.
    EXPECT_TRUE((At(10, 0) - At(11, 0)).IsInfinite()) << "a negative span is infinite";
    EXPECT_EQ(Ms(At(10, 0) - Infinite()), 0);
    EXPECT_TRUE((Infinite() - At(10, 0)).IsInfinite());
    // Five hours is 18000000 ms, but the time-out caps it at 14400000. A gap of 0.9 ms rounds down
    // to 0, and 12 s minus 10.5 s is 1500 ms.
    EXPECT_EQ(Ms(At(5 * 3600, 0) - At(0, 0)), 14400000);
    EXPECT_EQ(Ms(At(10, 900000) - At(10, 0)), 0) << "0.9 ms";
    EXPECT_EQ(Ms(At(12, 0) - At(10, 500000000)), 1500);
}

TEST(KxTime, Ordering)
{
    const KxTime inf = Infinite();
    EXPECT_TRUE(At(100000000, 0) < inf);
    EXPECT_TRUE(inf > At(100000000, 0));
    EXPECT_FALSE(inf < inf);
    EXPECT_TRUE(inf == Infinite());
    EXPECT_TRUE(At(10, 1) > At(10, 0));
    EXPECT_TRUE(At(9, 999999999) < At(10, 0));
    EXPECT_TRUE(At(10, 0) <= At(10, 0));
    EXPECT_TRUE(At(10, 0) != At(10, 1));
}

TEST(KxTime, Texts)
{
    // Time zero prints as one line containing 1970, and equal times print alike.
    KxTime t = At(0, 0);
    const std::string text = t.AsString();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("1970"), std::string::npos);
    EXPECT_EQ(At(1000000000, 0).AsString(), At(1000000000, 0).AsString());
}

TEST(KxDeadline, BuiltFromZeroIsFiniteAndItsLateCopyIsInfinite)
{
    // A zero time-out gives a deadline of now; its remaining time reads 0 ms, or infinite once a
    // millisecond has passed.
    KxDeadline now(KxTimeout(0, KxTimeout::Seconds));
    EXPECT_FALSE(now.IsInfinite());
    const KxTimeout left = now.AsTimeout();
    EXPECT_TRUE(left.IsInfinite() || Ms(left) == 0);
    SpinPast(now);
    // Copy-constructing a passed deadline yields an infinite deadline.
    KxDeadline copy(now);
    EXPECT_TRUE(copy.IsInfinite());
    // Spans are counted in whole milliseconds: once one has passed, the time
    // left is the infinite time-out.
    SpinPast(now + KxTimeout(1, KxTimeout::Milliseconds));
    EXPECT_TRUE(now.AsTimeout().IsInfinite()) << "a passed deadline leaves an infinite time";
    EXPECT_FALSE(now.IsInfinite()) << "the object itself stays passed";
}

TEST(KxDeadline, AssignmentKeepsAPassedDeadline)
{
    KxDeadline now(KxTimeout(0, KxTimeout::Seconds));
    SpinPast(now);
    KxDeadline assigned(KxTimeout(10, KxTimeout::Seconds));
    // Assignment, unlike copy construction, keeps the passed value.
    assigned = now;
    EXPECT_FALSE(assigned.IsInfinite());
    EXPECT_EQ(assigned, now);
}

TEST(KxDeadline, FutureAndInfiniteDeadlinesSurviveCopies)
{
    KxDeadline ahead(KxTimeout(10, KxTimeout::Seconds));
    KxDeadline copy(ahead);
    EXPECT_EQ(copy, ahead);
    const KxTimeout left = ahead.AsTimeout();
    EXPECT_FALSE(left.IsInfinite());
    // Some time has already passed since construction, so at most 10000 ms are left.
    EXPECT_LE(Ms(left), 10000);

    KxDeadline inf(kavex::base::kTimeoutInfinite);
    KxDeadline inf_copy(inf);
    EXPECT_TRUE(inf.IsInfinite());
    EXPECT_TRUE(inf_copy.IsInfinite());
    EXPECT_TRUE(inf.AsTimeout().IsInfinite());
    EXPECT_TRUE(kavex::base::kDeadlineInfinite.IsInfinite());
}

TEST(KxDeadline, ArithmeticRunsTheDeadlineCheck)
{
    KxDeadline d(KxTimeout(10, KxTimeout::Seconds));
    // 10 s ahead minus 20 s lies in the past, so the deadline turns infinite; a plain KxTime doing
    // the same stays finite.
    d -= KxTimeout(20, KxTimeout::Seconds);
    EXPECT_TRUE(d.IsInfinite()) << "moved into the past";
    KxTime t(KxTimeout(10, KxTimeout::Seconds));
    t -= KxTimeout(20, KxTimeout::Seconds);
    EXPECT_FALSE(t.IsInfinite()) << "a plain time point has no such check";
}
