// The counts behind both statistics panels, without a display: the rows each
// page draws, its file, and what the central server is told.
#include <gtest/gtest.h>

#include <syslog.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/temp_dir.h"
#include "log_capture.h"
#include "threats/stats_store.h"

namespace {

using kavex::parser::entry_type;
using pel::stats_row_t;
using pel::stats_store_t;

// Builds a one-entry report for `path` with entry index 0 and a fixed threat name; the group
// defaults to a threat, and read errors pass global_error instead.
std::vector<kavex::parser::entry_t> found(const std::string& path, entry_type type,
                                          kavex::parser::entry_global_type group = kavex::parser::global_threat) {
    return {kavex::parser::entry_t(0, path, type, group, "V")};
}

// Adds `n` objects with one entry each.
void add(stats_store_t& store, int n, entry_type type,
         kavex::parser::entry_global_type group = kavex::parser::global_threat) {
    // The counter is shared by every call in the process, so no two added objects share a path and
    // each call adds `n` new objects.
    static int next = 0;
    for (int i = 0; i < n; ++i) {
        const std::string path = "/h/" + std::to_string(next++);
        store.add(path, found(path, type, group));
    }
}

// Throwing fails the test with the missing row's name instead of returning a reference to nothing.
const stats_row_t& row(const std::vector<stats_row_t>& rows, const std::string& name) {
    for (const stats_row_t& r : rows)
        if (r.name == name)
            return r;
    throw std::runtime_error("no row " + name);
}

// Joins each name with its colour in the order rows() gives them, so one comparison checks order,
// names and colours together.
std::vector<std::string> names(const std::vector<stats_row_t>& rows) {
    std::vector<std::string> out;
    for (const stats_row_t& r : rows)
        out.push_back(std::string(r.name) + " " + r.colour);
    return out;
}

// `number` is the row's count, `full_size` the count a full stripe stands for, and `length` the
// part of the stripe drawn, from 0.0 to 1.0.
struct expected_row_t {
    const char* name;
    std::uint64_t number;
    unsigned long full_size;
    double length;
};

// Only the rows named in `expected` are checked; `what` tells apart the checks of one test in
// failure messages.
void expect_rows(const std::vector<stats_row_t>& rows, const std::vector<expected_row_t>& expected,
                 const std::string& what) {
    for (const expected_row_t& e : expected) {
        const stats_row_t& r = row(rows, e.name);
        EXPECT_EQ(e.number, r.number) << what << ": " << e.name;
        EXPECT_EQ(e.full_size, r.full_size) << what << ": " << e.name;
        EXPECT_DOUBLE_EQ(e.length, r.length) << what << ": " << e.name;
    }
}

} // namespace

// The forms know the rows by these names, and each stripe's pictures by its
// colour.
TEST(StatsStore, EachPageHasItsRowsInTheOrderOfItsPanel) {
    temp_dir_t tmp;
    // The results page has eight rows and the scan page seven, with the threat and infected groups
    // in a different order on each.
    EXPECT_EQ((std::vector<std::string>{"scanned_scanner grey_light", "scanned_warlin grey", "scanned_total grey",
                                        "infected turquoise_light", "malicious turquoise", "suspicious turquoise",
                                        "threats violet_light", "cured violet"}),
              names(stats_store_t(stats_store_t::results_page, tmp / "r").rows()));
    EXPECT_EQ((std::vector<std::string>{"scanned grey_light", "skipped grey", "threats violet_light", "cured violet",
                                        "infected turquoise_light", "malicious turquoise", "suspicious turquoise"}),
              names(stats_store_t(stats_store_t::scan_page, tmp / "s").rows()));
}

TEST(StatsStore, ResultsPageStripesFollowTheLargestNumberOfTheirGroup) {
    using namespace kavex::parser;
    temp_dir_t tmp;
    stats_store_t store(stats_store_t::results_page, tmp / ".results_stats");
    // All zero: every stripe full, at full size 0.
    for (const stats_row_t& r : store.rows()) {
        EXPECT_EQ(0u, r.full_size) << r.name;
        EXPECT_EQ(1.0, r.length) << r.name;
    }

    // Joke entries count as malicious: the group's largest count, 10 infected, is the full size,
    // so malicious draws 5/10 = 0.5 and suspicious 0/10 = 0.0.
    add(store, 10, entry_infected);
    add(store, 5, entry_joke);
    expect_rows(store.rows(), {{"infected", 10, 10, 1.0}, {"malicious", 5, 10, 0.5}, {"suspicious", 0, 10, 0.0}},
                "kinds");

    store.clear();
    for (int i = 0; i < 200; ++i) {
        const std::string path = "/h/t" + std::to_string(i);
        store.add(path, found(path, entry_infected));
        // Every even i from 0 to 198 is cured, so 100 of the 200 threats are cured; cured draws
        // 100/200 = 0.5, measured against the threats and not against its full size of 50.
        if (i % 2 == 0)
            store.set_neutralized(path, entry_cured);
    }
    // The scanned rows share a full size of 30 + 10 = 40: the scanner draws 30/40 = 0.75, the
    // monitor 10/40 = 0.25 and the total 1.0.
    store.set_scanner_scanned(30);
    store.set_monitor_scanned(10);
    // The full size stops at 50.
    expect_rows(store.rows(),
                {{"threats", 200, 50, 1.0},
                 {"cured", 100, 50, 0.5},
                 {"scanned_scanner", 30, 40, 0.75},
                 {"scanned_warlin", 10, 40, 0.25},
                 {"scanned_total", 40, 40, 1.0}},
                "pair and scanned");
}

TEST(StatsStore, ScanPageStripesWorkInPairs) {
    using namespace kavex::parser;
    temp_dir_t tmp;
    stats_store_t store(stats_store_t::scan_page, tmp / ".sc_results_stats");
    store.set_scanner_scanned(1000);
    // Read errors fill the skipped row; against the 1000 scanned it draws 3/1000 = 0.003, although
    // its full size stays 50.
    add(store, 3, entry_read_error, global_error);
    add(store, 2, entry_probably_infected);
    // No infected: the suspicious stripe, alone against the infected count,
    // is full at its own size.
    expect_rows(store.rows(),
                {{"scanned", 1000, 50, 1.0},
                 {"skipped", 3, 50, 0.003},
                 {"infected", 0, 0, 1.0},
                 {"malicious", 0, 0, 1.0},
                 {"suspicious", 2, 2, 1.0},
                 {"threats", 2, 2, 1.0},
                 {"cured", 0, 2, 0.0}},
                "suspicious alone");

    // With 8 infected the full size is 8: malicious draws 4/8 = 0.5 and the earlier 2 suspicious
    // 2/8 = 0.25.
    add(store, 8, entry_infected);
    add(store, 4, entry_joke);
    // The infected count scales the suspicious stripe, not the other way.
    expect_rows(store.rows(), {{"infected", 8, 8, 1.0}, {"malicious", 4, 8, 0.5}, {"suspicious", 2, 8, 0.25}},
                "against infected");
}

TEST(StatsStore, EachPageKeepsItsOwnCountsInItsFile) {
    using namespace kavex::parser;
    temp_dir_t tmp;
    for (stats_store_t::page_t page : {stats_store_t::results_page, stats_store_t::scan_page}) {
        // Each page gets its own file in the same folder, so one page's counts cannot leak into
        // the other's.
        const std::string path = tmp / (page == stats_store_t::results_page ? ".results_stats" : ".sc_results_stats");
        {
            // The store is closed at the end of the block before the file is read back.
            stats_store_t store(page, path);
            store.add("/h/a", found("/h/a", entry_infected));
            store.add("/h/b", found("/h/b", entry_joke));
            store.set_neutralized("/h/a", entry_removed);
            // A count of 2^40 checks that counts wider than 32 bits survive the file.
            store.set_scanner_scanned(std::uint64_t(1) << 40);
            store.set_monitor_scanned(12);
            store.set_last_scan(pel::last_scan_t::terminated);
            store.add_scan_time(5);
            store.store();
        }
        // The capture starts before the reload, so any warning the reading logs is caught; none is
        // expected from a file just written.
        kavex_test::log_capture log;
        stats_store_t again(page, path);
        EXPECT_TRUE(log.lines().empty()) << page;
        // The infected and the joke entry make two threats; only the one removed counts as
        // removed.
        EXPECT_EQ(2u, again.counts().threats()) << page;
        EXPECT_EQ(1u, again.counts().removed()) << page;
        EXPECT_EQ(2u, again.counts().get_reports().size()) << page;
        // The Results page's file holds the scanner's and the monitor's
        // scanned counts; the scan page's its last scan's count and how that
        // scan went. The scan time is never kept.
        const bool results = page == stats_store_t::results_page;
        EXPECT_EQ(std::uint64_t(1) << 40, again.scanner_scanned()) << page;
        EXPECT_EQ(results ? 12u : 0u, again.monitor_scanned()) << page;
        EXPECT_EQ(static_cast<int>(results ? pel::last_scan_t::unknown : pel::last_scan_t::terminated),
                  static_cast<int>(again.last_scan()))
            << page;
        // The 5 added before the store is lost: the reloaded store reports 1, the value it reports
        // before any scan.
        EXPECT_EQ(1u, again.scanner_global_stat()[pel::global_stat_t::scan_time_ms]) << page;
    }
}

TEST(StatsStore, ADamagedFileIsLoggedAndReplacedAtTheNextStore) {
    using namespace kavex::parser;
    temp_dir_t tmp;
    const std::string path = tmp / ".sc_results_stats";
    {
        stats_store_t store(stats_store_t::scan_page, path);
        store.add("/h/a", found("/h/a", entry_infected));
        store.store();
    }
    // Cut inside the counters, after the reports.
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(path, std::ios::trunc) << text.substr(0, text.size() - 6);

    kavex_test::log_capture log;
    // Reading the cut file logs exactly one warning whose text begins with "invalid " and the
    // path.
    stats_store_t store(stats_store_t::scan_page, path);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(LOG_WARNING, log.lines()[0].first);
    EXPECT_EQ(0u, log.lines()[0].second.find("invalid " + path + ":")) << log.lines()[0].second;
    // What was read before the damage stays.
    EXPECT_EQ(1u, store.counts().get_reports().size());

    store.add("/h/b", found("/h/b", entry_joke));
    // Storing writes the whole file again from what the store holds, so the damaged tail is gone
    // and the reload reads both reports without a warning.
    store.store();
    kavex_test::log_capture again_log;
    stats_store_t again(stats_store_t::scan_page, path);
    EXPECT_TRUE(again_log.lines().empty());
    EXPECT_EQ(2u, again.counts().get_reports().size());
}

TEST(StatsStore, ClearZeroesEveryCountAndTheServerHearsTheScannersGrowth) {
    using namespace kavex::parser;
    using pel::global_stat_t;
    temp_dir_t tmp;
    stats_store_t store(stats_store_t::results_page, tmp / ".results_stats");
    store.add("/h/a", found("/h/a", entry_infected));
    store.add("/h/b", found("/h/b", entry_joke));
    store.add("/h/c", found("/h/c", entry_probably_infected));
    // The read error counts under errors, not under any threat counter.
    store.add("/h/e", found("/h/e", entry_read_error, global_error));
    store.set_neutralized("/h/a", entry_cured);
    store.set_neutralized("/h/b", entry_moved);
    store.set_neutralized("/h/c", entry_removed);
    store.set_scanner_scanned(5);
    // The monitor's 9 is not among the expected counters: the server hears the scanner's numbers.
    store.set_monitor_scanned(9);
    store.add_scan_time(2);
    // The scanned size is split in two 32-bit halves: (3 << 32) + 7 gives high 3 and low 7.
    store.add_scan_size((std::uint64_t(3) << 32) + 7);

    // The expected 2000 shows that add_scan_time(2) is sent as 2000 milliseconds.
    const global_stat_t s = store.scanner_global_stat();
    const std::pair<global_stat_t::counter_t, std::uint64_t> expected[] = {
        {global_stat_t::cured, 1},
        {global_stat_t::errors, 1},
        {global_stat_t::scanned, 5},
        {global_stat_t::infected, 1},
        {global_stat_t::malicious, 1},
        {global_stat_t::suspicious, 1},
        {global_stat_t::moved, 1},
        {global_stat_t::deleted, 1},
        {global_stat_t::scan_time_ms, 2000},
        {global_stat_t::scanned_size_low, 7},
        {global_stat_t::scanned_size_high, 3},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.second, s[e.first]) << e.first;

    store.clear();
    EXPECT_EQ(0u, store.counts().threats());
    EXPECT_EQ(0u, store.scanner_scanned());
    EXPECT_EQ(0u, store.monitor_scanned());
    // A default global_stat_t is compared whole, so after clear every counter but the scan time
    // must be zero.
    global_stat_t nothing;
    // Before any scan the scan time is sent as 1.
    nothing[global_stat_t::scan_time_ms] = 1;
    EXPECT_EQ(nothing, store.scanner_global_stat());
    // Every row of the page must be zero, the rows not named above included.
    for (const stats_row_t& r : store.rows())
        EXPECT_EQ(0u, r.number) << r.name;
}
