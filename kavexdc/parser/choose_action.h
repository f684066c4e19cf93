#pragma once
// The one action to apply to an object, from the threats found in it and
// the user's action settings.
#include <array>
#include <cstddef>
#include <vector>

namespace kavex {
namespace conclusion {

// One value per threat entry type of the report parser (entry type - 30).
enum threat_type : int {
    threat_probably_infected = 0,
    threat_modification = 1,
    threat_infected = 2,
    threat_immunized = 3,
    threat_adware = 4,
    threat_dialer = 5,
    threat_joke = 6,
    threat_riskware = 7,
    threat_hacktool = 8,
};

const std::size_t threat_type_count = 9;

enum action_type : int {
    action_cure = 0,
    action_remove = 1,
    action_move = 2,
    action_rename = 3,
    action_ignore = 4,
    action_report = 5,
};

struct settings_t {
    // The action for incurable objects; filled by the caller, not read by
    // choose_action.
    action_type incurable = action_ignore;
    // The action for each threat type, indexed by threat_type. Unset actions
    // leave the object alone rather than touch it.
    std::array<action_type, threat_type_count> threats = {action_ignore, action_ignore, action_ignore,
                                                          action_ignore, action_ignore, action_ignore,
                                                          action_ignore, action_ignore, action_ignore};
};

// Ignore when there is no threat; otherwise the action set for the most
// important threat of the list (the first of equally important ones).
action_type choose_action(const settings_t& settings, const std::vector<threat_type>& threats);

// Higher is more important: infected, modification, probably infected,
// immunized, dialer, riskware, intrusion tool, adware, joke. Throws
// std::out_of_range outside the threat types.
int threat_importance(threat_type threat);

// The first of the most important threats; the list must not be empty.
threat_type get_important_threat(const std::vector<threat_type>& threats);

// Throws std::out_of_range outside the threat types.
action_type get_action_for_threat(const settings_t& settings, threat_type threat);

} // namespace conclusion
} // namespace kavex
