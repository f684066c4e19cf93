/*
 * Checks that global_stat_t subtracts counter by counter without going below zero, adds counter by
 * counter, and that clear() and default construction give all zeros.
 */
#include <gtest/gtest.h>

#include "agent/global_stat.h"

TEST(GlobalStat, CountersAddAndSubtractOneByOneNeverBelowZero) {
    pel::global_stat_t a, b;
    for (std::size_t i = 0; i < pel::global_stat_t::size; ++i) {
        a[i] = 10 * i;
        b[i] = 25;
    }
    EXPECT_NE(a, b);
    pel::global_stat_t d = a;
    d -= b;
    for (std::size_t i = 0; i < pel::global_stat_t::size; ++i)
        EXPECT_EQ(a[i] > 25 ? a[i] - 25 : 0, d[i]) << i;
    d += b;
    for (std::size_t i = 0; i < pel::global_stat_t::size; ++i)
        EXPECT_EQ(a[i] > 25 ? a[i] : 25, d[i]) << i;

    const pel::global_stat_t zero;
    pel::global_stat_t c = a;
    c.clear();
    EXPECT_EQ(zero, c);
    EXPECT_EQ(0u, zero[pel::global_stat_t::scanned_size_high]);
}
