/*
 * Checks how stats_t counts parsed report entries: per entry type and per group, the derived
 * totals (infected, malicious, suspicious, threats, errors) and the neutralized counts set per
 * path after a report is added. It also checks that copies of a stats_t share one state, which
 * reset() clears for all of them. Report lines are turned into entries with parse_all before being
 * added under a path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/stats.h"
#include "parse_all.h"

using namespace kavex::parser;
using kavex::stats::stats_t;

namespace {

// A two-line report: the archive at level 0 and, marked by one '>', an infected member at level 1.
const std::vector<entry_t> infected_archive = parse_all({"/a.zip - archive", ">/a.zip/x.exe infected with V"});

} // namespace

TEST(Stats, AddCountsEveryRecord) {
    stats_t s;
    s.add("/a.zip", infected_archive);
    // Two entries but one file, because total_files counts added reports, not entries.
    EXPECT_EQ(1u, s.total_files());
    EXPECT_EQ(1u, s.count_of(entry_archive));
    EXPECT_EQ(1u, s.count_of(entry_infected));
    EXPECT_EQ(1u, s.count_of(global_archive));
    EXPECT_EQ(1u, s.count_of(global_threat));
    EXPECT_EQ(0u, s.count_of(entry_cured));
    EXPECT_EQ(0u, s.count_of(global_error));
    EXPECT_EQ(1u, s.infected());
    EXPECT_EQ(1u, s.threats());
    ASSERT_EQ(1u, s.get_reports().size());
    EXPECT_EQ("/a.zip", s.get_reports()[0].first);
    EXPECT_EQ(infected_archive, s.get_reports()[0].second);
}

TEST(Stats, DerivedCounts) {
    stats_t s;
    s.add("/f", parse_all({
                    "/f1 infected with A",
                    "/f2 infected with modification of B",
                    "/f3 probably infected with C",
                    "/f4 immunized by D",
                    "/f5 contains an advertising software",
                    "/f6 contains a dialer program",
                    "/f7 contains a joke (hoax) program",
                    "/f8 contains a potentially dangerous software",
                    "/f9 contains an intrusion tool",
                    "/e1 - read error!",
                    "/e2 - header CRC error!",
                    "/s - skipped",
                }));
    // The plain and the modification lines make the two infected; the advertising, dialer, joke,
    // dangerous-software and intrusion lines make the five malicious; and the probably-infected
    // line is the one suspicious.
    EXPECT_EQ(2u, s.infected());
    EXPECT_EQ(5u, s.malicious());
    EXPECT_EQ(1u, s.suspicious());
    // The immunized record is a threat but none of the three kinds above.
    EXPECT_EQ(9u, s.threats());
    // The read error and the header CRC error count as errors; the skipped line counts only under
    // its own group.
    EXPECT_EQ(2u, s.errors());
    EXPECT_EQ(1u, s.count_of(global_skipped));
    // All twelve lines were added under one path in a single call, so this is one file.
    EXPECT_EQ(1u, s.total_files());
}

TEST(Stats, Neutralized) {
    stats_t s;
    s.add("/a.zip", infected_archive);
    // The path's single threat is counted as cured once the path is marked.
    s.set_neutralized("/a.zip", entry_cured);
    EXPECT_EQ(1u, s.cured());
    EXPECT_EQ(1u, s.neutralized());
    EXPECT_EQ(1u, s.count_of_neutralized(entry_cured));

    // A path that was never added has no report, so marking it adds to neither removed nor
    // neutralized.
    s.set_neutralized("/never-added", entry_removed);
    EXPECT_EQ(0u, s.removed());
    EXPECT_EQ(1u, s.neutralized());

    // Only the latest report of a path counts: here it has two threats.
    s.add("/b", parse_all({"/b infected with X"}));
    // The second add replaces /b's report; its infected and dialer lines are the two threats
    // counted as moved, and the read error is not counted.
    s.add("/b", parse_all({"/b infected with X", "/b contains a dialer program", "/b - read error!"}));
    s.set_neutralized("/b", entry_moved);
    EXPECT_EQ(2u, s.moved());
    EXPECT_EQ(3u, s.neutralized());
    EXPECT_EQ(0u, s.removed());
    // Three add calls give 3 even though /b was added twice, so each report counts as a file.
    EXPECT_EQ(3u, s.total_files());
}

TEST(Stats, ResetAndSharedState) {
    stats_t s;
    // The copy is made before anything is added, yet it sees s's data later: copies share one
    // state.
    stats_t same = s;
    s.add("/a.zip", infected_archive);
    s.set_neutralized("/a.zip", entry_removed);
    EXPECT_EQ(1u, same.total_files());
    EXPECT_EQ(1u, same.removed());

    // Resetting through the copy empties every counter, map and list seen through the original.
    same.reset();
    EXPECT_EQ(0u, s.total_files());
    EXPECT_EQ(0u, s.neutralized());
    EXPECT_EQ(0u, s.threats());
    EXPECT_EQ(0u, s.count_of(entry_archive));
    EXPECT_TRUE(s.get_statistics().by_type.empty());
    EXPECT_TRUE(s.get_statistics().by_group.empty());
    EXPECT_TRUE(s.get_neutralized().empty());
    EXPECT_TRUE(s.get_reports().empty());
}
