#pragma once
// One row of a statistics panel as plain data: the widgets it is drawn in
// and what they show.
#include <cstdint>

namespace pel {

struct stats_row_t {
    const char* name;   // the label and stripe names without "_label" and "_stripe"
    const char* colour; // the stripe's pictures: left_, middle_ and right_<colour>.png
    std::uint64_t number;
    // The stripe: its full length in pixels and the part of it drawn (0 to 1).
    unsigned long full_size;
    double length;
};

} // namespace pel
