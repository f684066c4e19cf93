#pragma once
// The numbers the on-access monitor speaks for what was done with a file,
// the action chosen for a threat, and the kind of threat found.
#include <cstdint>

namespace kavex {
namespace ipc {

enum action_status_t : std::int32_t {
    action_status_nothing = 0,
    action_status_error = 1,
    action_status_incurable = 2,
    action_status_postponed = 3,
    action_status_ignored = 4,
    action_status_moved = 5,
    action_status_removed = 6,
    action_status_cured = 7,
    action_status_curing = 8,
    action_status_restored = 9,
};
const std::int32_t action_status_max = action_status_restored;

// Moved, removed and cured count as neutralised.
inline bool is_neutralized(action_status_t s) {
    return s == action_status_moved || s == action_status_removed || s == action_status_cured;
}

enum action_t : std::int32_t {
    action_pass = 0,
    action_report = 1,
    action_move = 2,     // into the quarantine
    action_truncate = 3, // removes the file
    action_cure = 4,
};
const std::int32_t action_max = action_cure;

enum threat_status_t : std::int32_t {
    threat_clean = 0,
    threat_infected = 1,
    threat_incurable = 2,
    threat_modification = 3,
    threat_suspicious = 4,
    threat_adware = 5,
    threat_dialer = 6,
    threat_joke = 7,
    threat_riskware = 8,
    threat_hacktool = 9,
    threat_archive = 10,
};
const std::int32_t threat_status_max = threat_archive;

inline threat_status_t& operator++(threat_status_t& t) {
    t = static_cast<threat_status_t>(t + 1);
    return t;
}

} // namespace ipc
} // namespace kavex
