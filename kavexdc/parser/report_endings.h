#pragma once
// The phrases the daemon ends its report lines with, and the search that
// picks the one a line ends with.
#include <cstddef>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "kavexdc/parser/entry.h"

namespace kavex {
namespace parser {

struct report_ending_t {
    std::string ending;
    entry_type type;
};

// Built on first use; the order decides ties.
const std::vector<report_ending_t>& report_endings();

struct found_ending_t {
    const report_ending_t* row;
    // Start of the ending's last occurrence in the line.
    std::size_t position;
};

boost::optional<found_ending_t> find_entry(const std::string& line);

// Defined for the entry types 0 to 38.
entry_global_type get_global_type(entry_type type);

} // namespace parser
} // namespace kavex
