#pragma once
// Boost archives of the record counters: counts by type, then by group; and
// of the reports, written exactly as Boost writes a std::vector of them.
// Include where an archive is written or read.
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "kavexdc/parser/entry_serialization.h"
#include "kavexdc/parser/stats.h"

namespace kavex {
namespace stats {

template <class Archive>
void serialize(Archive& ar, stats_t::statistics_t& s, const unsigned int /*version*/) {
    ar& s.by_type& s.by_group;
}

// Written as the vector the list once was: the count, the reports' item
// version, the reports. Read by the statistics files' own reader, one whole
// report at a time.
template <class Archive>
void serialize(Archive& ar, reports_t& reports, const unsigned int /*version*/) {
    static_assert(Archive::is_saving::value, "read one report at a time by the files' reader");
    const boost::serialization::collection_size_type count(reports.size());
    const boost::serialization::item_version_type item_version(
        boost::serialization::version<reports_t::value_type>::value);
    ar << count << item_version;
    for (const reports_t::value_type& report : reports)
        ar << report;
}

} // namespace stats
} // namespace kavex

// The class information a std::vector has: not tracked, version 0.
BOOST_CLASS_TRACKING(kavex::stats::reports_t, boost::serialization::track_never)
