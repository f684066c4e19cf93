#pragma once
// The counts of the Quarantine page: files, infected, malicious and
// suspicious objects as numbers and stripes, the total size and the used
// share of the size limit.
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/glade_xml.h"
#include "kavexdc/parser/entry.h"

namespace pel {

class quarantine_stats_t {
public:
    explicit quarantine_stats_t(const glade_xml_t* form);

    // Resets the counts and shows them.
    void clear();
    // Counts the parsed report of one file; shown by update_view.
    void add(const std::vector<kavex::parser::entry_t>& entries);
    void update_view();
    void set_quarantine_size(double bytes);
    // Capped at 100; shows the bar.
    void set_quarantine_size_percent(unsigned long percent);

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
