#pragma once
// The phrases of the daemon's report text and what each says of an object.
#include <string>
#include <vector>

#include "threats/report_entry.h"

namespace report {

struct phrase_t {
    std::string phrase;
    // The phrase reports what was done to the object.
    bool action_text;
    entry_info_t info;
};

// Built on first use; searched in this order.
const std::vector<phrase_t>& phrases();

// The phrase a line is classified by, or null when it holds none.
const phrase_t* find_phrase(const std::string& line);

} // namespace report
