#pragma once
// Age of the virus bases, from the time stamp written when an update ends.
#include <ctime>
#include <string>

namespace kavex_bases {

enum {
    bases_fresh = 0,    // updated at most 3 days ago
    bases_aging = 1,    // at most 14 days ago
    bases_outdated = 2, // older, or never (time 0)
    bases_future = 3,   // the update time lies ahead: the clock is wrong
};

// The first decimal number of the time-stamp file (seconds since the
// epoch); 0 when the file cannot be opened (logged) or holds no number.
// Never throws.
time_t get_time(const std::string& path);

// The age class of an update made at `time`, against the current time.
int get_state(time_t time);
// The same against a given current time.
int get_state(time_t time, time_t now);

} // namespace kavex_bases
