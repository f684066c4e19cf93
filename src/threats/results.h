#pragma once
// src/threats: threat handling: file actions, result lists and their statistics, threat pop-ups.
// Uses log, base, desktop, conf, sockets, journal, monitor, agent and quarantine; nothing above.
//
// The Results page: everything the scanner and the monitor found and every
// move, removal, cure and restore, as a result list kept in ".results" with
// its statistics kept in ".results_stats", both written within seconds of a
// change. GTK thread only.
#include <cstdint>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "kavexdc/parser/entry.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"

namespace pel {

class glade_xml_t;
class warlin_api_t;

class results_t {
public:
    // Over the form of the page; reads both files. The form must outlive
    // this object; the statistics ask `monitor` for the monitor's counts.
    results_t(const glade_xml_t* form, const warlin_api_t& monitor);

    // Parses the record's report first.
    void add(const file_result_t& record);
    // Shows the record and counts it: once per object, and a neutralising
    // record as what was done to its threats. A monitor's record for a row
    // that waits with the same report is that threat's answer: its row is
    // replaced, and it is not counted again. The row keeps `judged`, the
    // file the record is about, when it is known.
    void add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
             const boost::optional<file_identity_t>& judged = boost::none);
    // Threats still waiting for the user.
    int number_of_notifies() const;
    bool holds_threat(const std::string& path) const;
    // The Action column of the path's row shows the text for now (see
    // results_treeview_t::show_action); nothing is counted or stored.
    void show_action(const std::string& path, const std::string& text);
    // Writes the list, then the statistics, at once; errors of the archives
    // reach the caller.
    void store();
    void increment_scanner_scanned(std::uint64_t n);
    void add_scan_size(std::uint64_t bytes);
    void add_scan_time(std::int64_t seconds);

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
