/*
 * Tests KxTimeout, a span held in milliseconds and built from a value and a unit. Any negative
 * value means infinite, which reads as -1 in every unit. Finite values are capped at 14400000 ms,
 * four hours, and additions are capped the same way; subtraction stops at 0. Units outside the
 * accepted ones throw KxParameterError naming Timeout::Set. Further tests cover conversion to
 * timeval, to a boost duration and to text.
 */
#include <gtest/gtest.h>

#include "utils/kx_exception.h"
#include "utils/kx_timeout.h"

using kavex::base::KxParameterError;
using kavex::base::KxTimeout;

namespace {

// Casts any integer to a unit, so tests can pass values outside the enum.
KxTimeout::Unit UnitOf(int n) { return static_cast<KxTimeout::Unit>(n); }

int Ms(const KxTimeout& t) { return t.AsUnit(KxTimeout::Milliseconds); }

} // namespace

TEST(KxTimeout, ConstructionTable)
{
    // Judged by the results, unit 0 is seconds and unit 1 is milliseconds. 5 in unit 0 is 5000 ms,
    // and 20000 s would be 20000000 ms but is capped to 14400000. A negative value is infinite
    // even with unit 7, and INT_MAX seconds is capped rather than wrapped.
    struct Case {
        int value;
        int unit;
        int expected_ms;
    } cases[] = {
        {-5, 0, -1},
        {-1, 1, -1},
        {-1, 7, -1},
        {5, 0, 5000},
        {20000, 0, 14400000},
        {14400001, 1, 14400000},
        {3, 1, 3},
        {0, 0, 0},
        {2147483647, 0, 14400000}, // capped, not wrapped
    };
    for (const Case& c : cases) {
        KxTimeout t(c.value, UnitOf(c.unit));
        EXPECT_EQ(Ms(t), c.expected_ms) << c.value << " in unit " << c.unit;
        // IsInfinite holds exactly when the millisecond value reads -1.
        EXPECT_EQ(t.IsInfinite(), c.expected_ms == -1);
    }
    EXPECT_TRUE(KxTimeout().IsInfinite());
}

TEST(KxTimeout, InvalidUnitThrowsWithItsText)
{
    try {
        // Unit 2 is rejected, and the message shows the unit number.
        KxTimeout t(1, UnitOf(2));
        FAIL() << "no exception";
    } catch (const KxParameterError& e) {
        EXPECT_STREQ(e.what(), "Timeout::Set: the 'Unit' parameter contains invalid value '2'");
    }
    KxTimeout t(10, KxTimeout::Milliseconds);
    // AsUnit rejects an unknown unit for a finite value.
    EXPECT_THROW(t.AsUnit(UnitOf(5)), KxParameterError);
    // The infinite time-out answers -1 for any unit without a check.
    EXPECT_EQ(KxTimeout(-1, KxTimeout::Seconds).AsUnit(UnitOf(5)), -1);
    try {
        // Set with a bad unit throws, yet the 4 it was given stays in place unconverted.
        t.Set(4, UnitOf(3));
        FAIL() << "no exception";
    } catch (const KxParameterError&) {
        EXPECT_EQ(Ms(t), 4) << "the value stays unconverted";
    }
}

TEST(KxTimeout, AsUnit)
{
    // 1999 ms in seconds truncates to 1.
    EXPECT_EQ(KxTimeout(1999, KxTimeout::Milliseconds).AsUnit(KxTimeout::Seconds), 1);
    EXPECT_EQ(kavex::base::kTimeoutInfinite.AsUnit(KxTimeout::Seconds), -1);
    EXPECT_EQ(kavex::base::kTimeoutInfinite.AsUnit(KxTimeout::Milliseconds), -1);
}

TEST(KxTimeout, AsTimeval)
{
    timeval tv{};
    // 2500 ms fills 2 s and 500000 us and returns the pointer. The infinite time-out fills -1 in
    // both fields and returns null, and a null pointer gives null.
    EXPECT_EQ(KxTimeout(2500, KxTimeout::Milliseconds).AsTimeval(&tv), &tv);
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_EQ(tv.tv_usec, 500000);
    EXPECT_EQ(KxTimeout(0, KxTimeout::Milliseconds).AsTimeval(&tv), &tv);
    EXPECT_EQ(tv.tv_sec, 0);
    EXPECT_EQ(tv.tv_usec, 0);
    EXPECT_EQ(KxTimeout().AsTimeval(&tv), nullptr);
    EXPECT_EQ(tv.tv_sec, -1);
    EXPECT_EQ(tv.tv_usec, -1);
    EXPECT_EQ(KxTimeout(5, KxTimeout::Seconds).AsTimeval(nullptr), nullptr);
}

TEST(KxTimeout, Texts)
{
    // Parts that are zero are left out: 3723004 ms is 1 h, 2 m, 3 s and 4 ms. The leading and
    // trailing spaces in the expected texts are part of the format and must match exactly.
    struct Case {
        int ms;
        const char* text;
    } cases[] = {
        {-1, "inf"},           {0, "0 ms"},       {5, " 5 ms"},       {60000, " 1 m"},
        {1500, " 1 s 500 ms"}, {7200000, "2 h "}, {14400000, "4 h "}, {3723004, "1 h  2 m 3 s 4 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxTimeout(c.ms, KxTimeout::Milliseconds).AsString(), c.text) << c.ms;
}

TEST(KxTimeout, ComparisonsPutInfinityAboveEverything)
{
    using kavex::base::kTimeoutInfinite;
    using kavex::base::kTimeoutMax;
    using kavex::base::kTimeoutNowait;
    // Infinity compares above kTimeoutMax, the four-hour cap, and kTimeoutNowait is 0 ms.
    EXPECT_TRUE(kTimeoutInfinite > kTimeoutMax);
    EXPECT_FALSE(kTimeoutInfinite < kTimeoutMax);
    EXPECT_TRUE(kTimeoutNowait < KxTimeout(1, KxTimeout::Milliseconds));
    EXPECT_TRUE(kTimeoutInfinite == KxTimeout());
    EXPECT_TRUE(kTimeoutInfinite != kTimeoutMax);
    EXPECT_TRUE(kTimeoutMax <= kTimeoutMax);
    EXPECT_TRUE(kTimeoutMax >= kTimeoutNowait);
    EXPECT_EQ(Ms(kTimeoutMax), 14400000);
    EXPECT_EQ(Ms(kTimeoutNowait), 0);
}

TEST(KxTimeout, Arithmetic)
{
    KxTimeout a(3 * 3600, KxTimeout::Seconds);
    // 3 h plus 2 h is capped at 4 h, 100 ms minus 300 ms stops at 0, and adding infinity gives
    // infinity.
    a += KxTimeout(2 * 3600, KxTimeout::Seconds);
    EXPECT_EQ(Ms(a), 14400000) << "the sum is capped at four hours";
    KxTimeout b(100, KxTimeout::Milliseconds);
    b -= KxTimeout(300, KxTimeout::Milliseconds);
    EXPECT_EQ(Ms(b), 0);
    KxTimeout c(300, KxTimeout::Milliseconds);
    c -= KxTimeout(100, KxTimeout::Milliseconds);
    EXPECT_EQ(Ms(c), 200);
    KxTimeout d(300, KxTimeout::Milliseconds);
    d += KxTimeout();
    EXPECT_TRUE(d.IsInfinite());
}

TEST(KxTimeout, Duration)
{
    // The infinite time-out maps to positive infinity; 1500 ms prints as hours, minutes and
    // seconds with six fraction digits.
    EXPECT_TRUE(KxTimeout().as_duration().is_pos_infinity());
    EXPECT_EQ(KxTimeout(1500, KxTimeout::Milliseconds).as_duration().total_milliseconds(), 1500);
    EXPECT_EQ(kavex::base::duration_to_string(KxTimeout(1500, KxTimeout::Milliseconds).as_duration()),
              "00:00:01.500000");
}
