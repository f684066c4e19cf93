#pragma once
// Boost archives of report records: the five fields in order, the two
// enumerations as integers. Include where an archive is written or read.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/serialization/string.hpp>

#include "kavexdc/parser/entry.h"

namespace kavex {
namespace parser {

template <class Archive>
void serialize(Archive& ar, entry_t& e, const unsigned int /*version*/) {
    std::int32_t type = e.type;
    std::int32_t group = e.global_type;
    ar& e.level& e.path& type& group& e.rest;
    if (Archive::is_loading::value) {
        // A damaged file must not bring kinds the rest of the program has no
        // meaning for.
        if (type < 0 || type > entry_type_max || group < 0 || group > entry_global_type_max)
            throw std::runtime_error("invalid report entry kind " + std::to_string(type) + "/" + std::to_string(group));
        e.type = static_cast<entry_type>(type);
        e.global_type = static_cast<entry_global_type>(group);
    }
}

} // namespace parser
} // namespace kavex
