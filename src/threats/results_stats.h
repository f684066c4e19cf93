#pragma once
// The statistics panel of the Results page: what the on-demand scanner and
// the on-access monitor found over the user's whole history, as eight
// numbers with proportional stripes, kept in a file and, in
// central-protection mode, reported to the agent as growth every ten
// minutes. GTK thread only.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "kavexdc/parser/entry.h"

namespace pel {

class glade_xml_t;
class warlin_api_t;

class results_stats_t {
public:
    // Reads the file at `path`; a damaged file is logged and what was read
    // before the damage stays. The form must outlive this object; `monitor`
    // is asked for the monitor's own counts (a copy is kept).
    results_stats_t(const glade_xml_t* form, const std::string& path, const warlin_api_t& monitor);

    // Counts the entries of one object; from the monitor, one more object
    // the monitor dealt with. The scanner's results come by the hundred:
    // their numbers are drawn once the GTK thread's current turn is over,
    // after the last of them; the monitor's refresh the view as
    // update_view() does.
    void add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries, bool from_monitor);
    // Counts the threats of the path as neutralised by the action (an entry
    // type: cured, removed or moved). The view follows at its next update.
    void set_neutralized(const std::string& path, kavex::parser::entry_type action);
    // Shown at once.
    void increment_scanner_scanned(std::uint64_t n);
    void add_scan_time(std::int64_t seconds);
    void add_scan_size(std::uint64_t bytes);

    // With refresh, the monitor's count is asked for again and the view is
    // redrawn at most once a second (one limit for the whole program);
    // without, it is redrawn at once from what is known.
    void update_view(bool refresh = true);
    // Zeroes every count here and the monitor's own, and writes the file at
    // once, as the list it counts is written.
    void clear();
    void store();
    // In central-protection mode, sends what grew since the last send.
    void send_global_stats();

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
