/*
 * Checks report::report_stats_t, which counts classified report entries by kind, threat variety
 * and action. add returns whether an entry counts as examined: clean, archive and threat entries
 * do, and skipped, error and action entries do not. The accessors sum the counters into totals
 * such as infected, malicious and neutralized.
 */
#include <gtest/gtest.h>

#include "threats/report_stats.h"

using namespace report;

TEST(ReportStats, CountsByKind) {
    report_stats_t s;
    const struct {
        entry_info_t info;
        bool examined;
    } steps[] = {
        {entry_info_t(entry_clean), true},
        {entry_info_t(entry_archive), true},
        {entry_info_t(entry_skipped), false},
        {entry_info_t(entry_error), false},
        {entry_info_t(entry_threat, entry_virus_infected), true},
        {entry_info_t(entry_threat, entry_virus_modification), true},
        {entry_info_t(entry_threat, entry_virus_suspicious), true},
        {entry_info_t(entry_threat, entry_virus_adware), true},
        {entry_info_t(entry_threat, entry_virus_hacktool), true},
        {entry_info_t(entry_action, entry_action_cured), false},
        {entry_info_t(entry_action, entry_action_moved), false},
        {entry_info_t(entry_action, entry_action_ignored), false},
        {entry_info_t(entry_action, entry_action_deleted), false},
        // A write error is only that action.
        {entry_info_t(entry_action, entry_action_write_error), false},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.examined, s.add(step.info)) << step.info.type;
    // Seven are examined: the clean entry, the archive and the five threats. Infected counts the
    // plain and modification infections, malicious counts the adware and the hacktool, and errors
    // counts only the error entry, not the write error.
    EXPECT_EQ(7u, s.examined());
    EXPECT_EQ(2u, s.infected());
    EXPECT_EQ(1u, s.suspicious());
    EXPECT_EQ(2u, s.malicious());
    EXPECT_EQ(1u, s.errors());
    EXPECT_EQ(1u, s.get(entry_skipped));
    EXPECT_EQ(1u, s.cured());
    EXPECT_EQ(1u, s.moved());
    EXPECT_EQ(1u, s.ignored());
    EXPECT_EQ(1u, s.deleted());
    EXPECT_EQ(1u, s.get(entry_action_write_error));
    // Four neutralizing actions against five threats give 4, and the next test shows that this
    // total is capped by the threat count.
    EXPECT_EQ(4u, s.neutralized());
    EXPECT_EQ(5u, s.get(entry_threat));
}

TEST(ReportStats, NeverMoreNeutralizedThanThreats) {
    report_stats_t s;
    s.add(entry_info_t(entry_action, entry_action_deleted));
    EXPECT_EQ(1u, s.deleted());
    // A deletion before any threat is counted as deleted but neutralizes nothing. After one joke
    // and two cures the total is still 1, the number of threats.
    EXPECT_EQ(0u, s.neutralized());
    s.add(entry_info_t(entry_threat, entry_virus_joke));
    s.add(entry_info_t(entry_action, entry_action_cured));
    s.add(entry_info_t(entry_action, entry_action_cured));
    EXPECT_EQ(1u, s.neutralized());
    EXPECT_EQ(2u, s.cured());
}

TEST(ReportStats, SingleCounters) {
    report_stats_t s;
    EXPECT_EQ(0u, s.get(entry_error));
    EXPECT_EQ(0u, s.get(entry_virus_dialer));
    EXPECT_EQ(0u, s.get(entry_action_cured));
    // add also takes a bare error, virus or action kind, which bumps that single counter without
    // marking anything examined.
    s.add(entry_error);
    s.add(entry_virus_dialer);
    s.add(entry_virus_dialer);
    s.add(entry_action_moved);
    EXPECT_EQ(1u, s.errors());
    EXPECT_EQ(2u, s.malicious());
    EXPECT_EQ(1u, s.moved());
    EXPECT_EQ(0u, s.examined());
}
