#pragma once
// The reports of a statistics file (".results_stats", ".sc_results_stats")
// read one report, and one entry of a report, at a time: a damaged file
// keeps the reports read whole before the damage, and nothing made up for
// the rest of the count it announced. They are written as Boost writes the
// vector of reports itself. Include where a statistics file is bound.
#include "base/archive_elements.h"
#include "kavexdc/parser/entry_serialization.h"
#include "kavexdc/parser/stats.h"

namespace pel {

// One report, the object's path and its entries, read in the place of the
// pair Boost writes for it.
class stats_report_reader_t {
public:
    typedef kavex::stats::stats_t::reports_t::value_type report_t;

    explicit stats_report_reader_t(report_t& report) : report_(report) {}

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar >> report_.first;
        vector_elements_t<kavex::parser::entry_t> entries(report_.second);
        ar >> entries;
    }

private:
    report_t& report_;
};

// Reads the reports into the statistics' own list.
typedef vector_elements_t<stats_report_reader_t::report_t, stats_report_reader_t, kavex::stats::stats_t::reports_t>
    stats_reports_reader_t;

} // namespace pel
