#pragma once
// The statistics panel of the scan page: what the current on-demand scan
// found, as seven numbers with proportional stripes, kept in a per-user
// file with the count of files the last scan scanned and how it went, so
// that a list kept for the next start is shown as it was. GTK thread only.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "kavexdc/parser/entry.h"
#include "threats/last_scan.h"

namespace pel {

class glade_xml_t;

class sc_results_stats_t {
public:
    // `scanned`: how many objects the scan under way has scanned; none while
    // no scan runs, when the panel shows the last scan's count. Reads the
    // file at `path`; a damaged file is logged and what was read before the
    // damage stays. The form must outlive this object.
    sc_results_stats_t(const glade_xml_t* form, const std::string& path,
                       const boost::function<boost::optional<std::uint64_t>()>& scanned);

    // Counts the entries of one path; the view follows at the next update.
    void add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries);
    // Counts the threats of the path as neutralised by the action (an entry
    // type: cured, removed or moved).
    void set_neutralized(const std::string& path, kavex::parser::entry_type action);
    bool threats_found() const;
    // The page heard of a scan's start (once per scan, before its results):
    // with `rows_kept` its count of files adds to that of the earlier scans
    // whose rows the page still shows, so that the count and the rows
    // describe the same scans; without, it starts from 0.
    void scan_begins(bool rows_kept);
    // The scan's poll starts, or it ended with its own count of files
    // scanned.
    void scan_started();
    void scan_ended(std::uint64_t scanned, last_scan_t how);
    last_scan_t last_scan() const;
    // Redraws every label and stripe.
    void update_view();
    void clear();
    // Writes the file; archive errors reach the caller.
    void store();

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
