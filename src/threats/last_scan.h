#pragma once
// How the last scan of the scan page went, kept with its statistics so that
// a list kept for the next start is shown with the heading it had, or with
// one that says the program ended before the scan did.
#include <cstdint>

namespace pel {

enum class last_scan_t : std::int32_t {
    // None since the list was emptied, or not known (a file of a version
    // that did not keep it).
    unknown = 0,
    // Under way: at the next start, the program ended before the scan.
    running = 1,
    finished = 2,
    // Ended by the person.
    terminated = 3,
    // Ended without an answer for some of its files.
    incomplete = 4,
};

constexpr std::int32_t last_scan_max = static_cast<std::int32_t>(last_scan_t::incomplete);

} // namespace pel
