#pragma once
// Boost archives of the record counters: counts by type, then by group.
// Include where an archive is written or read.
#include <boost/serialization/map.hpp>

#include "kavexdc/parser/stats.h"

namespace kavex {
namespace stats {

template <class Archive>
void serialize(Archive& ar, stats_t::statistics_t& s, const unsigned int /*version*/) {
    ar& s.by_type& s.by_group;
}

} // namespace stats
} // namespace kavex
