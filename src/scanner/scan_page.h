#pragma once
// The scan page: the scan in progress (time, current object, progress,
// animation, pause, continue, stop), the results of the current scan with
// their statistics, the neutralise button and its menu, the list's pop-up
// menu and the button that starts over. The list and statistics are kept
// in ".sc_results" and ".sc_results_stats". GTK thread only.
#include <cstdint>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

#include "kavexdc/parser/entry.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"

namespace pel {

class glade_xml_t;
class pel_scanner_t;
struct scan_outcome_t;

class sc_results_t {
public:
    typedef boost::signals2::signal<void(std::uint64_t)> scanned_signal_t;
    typedef boost::signals2::signal<void()> new_scan_signal_t;

    // Over the "Scanner Panel" form and the scanner front end; the question
    // before unprocessed threats are dropped is asked over `parent`. All
    // three must outlive the page. A list kept without unprocessed threats
    // is emptied with its statistics.
    sc_results_t(const glade_xml_t* form, pel_scanner_t* scanner, GtkWindow* parent);

    // Parses the record's report first.
    void add(const file_result_t& record);
    void add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries);
    // A scan's result, with the file the daemon read: Cure, Delete and
    // Quarantine chosen on its row, now or after a restart, act only on
    // that file. A row of a file that is not known (none) refuses them,
    // but for a disk's.
    void add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
             const boost::optional<file_identity_t>& judged);
    // true: the scanning view (and its poll while a scan runs); false: the
    // status view.
    void set_sensitive(bool on);
    // The end of a scan, with its own figures: come to its end, or stopped.
    void scanner_finished(const scan_outcome_t& outcome);
    void scanner_terminated(const scan_outcome_t& outcome);
    int number_of_notifies() const;
    // The list shows a threat found in the file.
    bool holds_threat(const std::string& path) const;
    // The Action column of the path's row shows the text for now (see
    // results_treeview_t::show_action); nothing is counted or stored.
    void show_action(const std::string& path, const std::string& text);
    // The list, then the statistics; archive errors reach the caller.
    void store();

    class impl;

private:
    boost::shared_ptr<impl> impl_;

public:
    // Files the scan in progress scanned since the last count: polled while
    // it runs and once more at its end.
    scanned_signal_t& files_scanned;
    // The user dropped the results for a new scan: the scanner page shows
    // the scan modes again.
    new_scan_signal_t& new_scan_chosen;
};

} // namespace pel
