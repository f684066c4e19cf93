#pragma once
// The statistics file of the Results page (".results_stats"): references
// into the live statistics, read and written in place. Include where the
// file is bound.
#include <cstdint>

#include <boost/serialization/map.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include "kavexdc/parser/entry_serialization.h"
#include "kavexdc/parser/stats.h"
#include "kavexdc/parser/stats_serialization.h"
#include "threats/stats_reports_reader.h"

namespace pel {

// The Results page's statistics: the reports, the neutralised counts, the
// objects the monitor and the on-demand scanner scanned, the counters.
class results_stats_serializer_t {
public:
    results_stats_serializer_t(kavex::stats::stats_t::reports_t& reports,
                               kavex::stats::stats_t::neutralized_t& neutralized, std::uint64_t& warlin_scanned,
                               std::uint64_t& scanner_scanned, kavex::stats::stats_t::statistics_t& statistics)
        : reports_(reports),
          neutralized_(neutralized),
          warlin_scanned_(warlin_scanned),
          scanner_scanned_(scanner_scanned),
          statistics_(statistics) {}

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        ar << reports_ << neutralized_ << warlin_scanned_ << scanner_scanned_ << statistics_;
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        // Whole reports only, however many the file announces.
        stats_reports_reader_t reports(reports_);
        ar >> reports >> neutralized_ >> warlin_scanned_ >> scanner_scanned_ >> statistics_;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    kavex::stats::stats_t::reports_t& reports_;
    kavex::stats::stats_t::neutralized_t& neutralized_;
    std::uint64_t& warlin_scanned_;
    std::uint64_t& scanner_scanned_;
    kavex::stats::stats_t::statistics_t& statistics_;
};

} // namespace pel
