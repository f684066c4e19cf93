#pragma once
#include <string>
#include <vector>

#include "kavexdc/parser/entry.h"

// The records of report lines, as the result views collect them.
inline std::vector<kavex::parser::entry_t> parse_all(const std::vector<std::string>& lines) {
    std::vector<kavex::parser::entry_t> out;
    for (const std::string& l : lines)
        if (boost::optional<kavex::parser::entry_t> e = kavex::parser::parse_line(l))
            out.push_back(*e);
    return out;
}
