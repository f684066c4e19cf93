#pragma once
// The statistics file of the scan page (".sc_results_stats"): references
// into the live statistics, read and written in place, with the same types
// as the Results page's file; from version 1 on, the count of files the
// last scan scanned and how it went follow. Include where the file is
// bound.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/serialization/map.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "kavexdc/parser/entry_serialization.h"
#include "kavexdc/parser/stats.h"
#include "kavexdc/parser/stats_serialization.h"
#include "threats/last_scan.h"
#include "threats/stats_reports_reader.h"

namespace pel {

// The scan page's statistics: the reports, the neutralised counts, the
// counters, the last scan's count of files scanned and how it went.
class sc_results_stats_serializer_t {
public:
    sc_results_stats_serializer_t(kavex::stats::stats_t::reports_t& reports,
                                  kavex::stats::stats_t::neutralized_t& neutralized,
                                  kavex::stats::stats_t::statistics_t& statistics, std::uint64_t& scanned,
                                  last_scan_t& last_scan)
        : reports_(reports),
          neutralized_(neutralized),
          statistics_(statistics),
          scanned_(scanned),
          last_scan_(last_scan) {}

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        const std::int32_t last = static_cast<std::int32_t>(last_scan_);
        ar << reports_ << neutralized_ << statistics_ << scanned_ << last;
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int version) {
        // Whole reports only, however many the file announces.
        stats_reports_reader_t reports(reports_);
        ar >> reports >> neutralized_ >> statistics_;
        // An older file kept neither: no count, no heading.
        if (version < 1)
            return;
        std::int32_t last = 0;
        ar >> scanned_ >> last;
        if (last < 0 || last > last_scan_max)
            throw std::runtime_error("invalid last scan " + std::to_string(last));
        last_scan_ = static_cast<last_scan_t>(last);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    kavex::stats::stats_t::reports_t& reports_;
    kavex::stats::stats_t::neutralized_t& neutralized_;
    kavex::stats::stats_t::statistics_t& statistics_;
    std::uint64_t& scanned_;
    last_scan_t& last_scan_;
};

} // namespace pel

BOOST_CLASS_VERSION(pel::sc_results_stats_serializer_t, 1)
