#pragma once
// The counts behind a statistics panel, without its widgets: what the reports
// given to it hold, how many objects were scanned, kept in the page's file,
// and the rows the panel shows. The Results page's store keeps the scanned
// counts of the on-demand scanner and of the monitor in ".results_stats"; the
// scan page's keeps the findings, the count of the last scan and how that
// scan went in ".sc_results_stats". Every change the file keeps
// reaches it within seconds (see base/store_soon.h), store() writes it at
// once, each written on the thread of the writer of the state files from a
// copy of the counts, which shares the reports. GTK thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agent/global_stat.h"
#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/stats.h"
#include "threats/last_scan.h"
#include "threats/stats_row.h"

namespace pel {

class stats_store_t {
public:
    enum page_t { results_page, scan_page };

    // Reads the file at `path` in the page's form; a damaged file is logged
    // and what was read before the damage stays (the reports read whole).
    stats_store_t(page_t page, const std::string& path);
    ~stats_store_t();
    stats_store_t(const stats_store_t&) = delete;
    stats_store_t& operator=(const stats_store_t&) = delete;

    // Keeps the report of one object and counts its entries.
    void add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries);
    // Counts the threats of the path as neutralised by the action (an entry
    // type: cured, removed or moved).
    void set_neutralized(const std::string& path, kavex::parser::entry_type action);
    const kavex::stats::stats_t& counts() const;

    std::uint64_t scanner_scanned() const;
    void set_scanner_scanned(std::uint64_t n);
    // The scan page's: how its last scan went.
    last_scan_t last_scan() const;
    void set_last_scan(last_scan_t how);
    std::uint64_t monitor_scanned() const;
    void set_monitor_scanned(std::uint64_t n);
    // What the scanner's finished scans took, for the central server; not
    // kept in the file.
    void add_scan_time(std::int64_t seconds);
    void add_scan_size(std::uint64_t bytes);

    // Zeroes every count and writes the file at once, as store() does.
    void clear();
    // Writes the file, after any write of it still under way, and waits for
    // it (a while at most).
    void store();

    // The page's rows in the order of its panel, each stripe to the scale of
    // the largest number of its group.
    std::vector<stats_row_t> rows() const;
    // The scanner's counters as the central server is told them.
    global_stat_t scanner_global_stat() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace pel
