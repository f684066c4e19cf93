/*
 * Picks the configured action for the most important of an object's threats. Each threat value is
 * checked against the nine known types before it indexes a table.
 */
#include "kavexdc/parser/choose_action.h"

#include <stdexcept>
#include <string>

namespace kavex {
namespace conclusion {

namespace {

void check_threat(threat_type threat) {
    if (threat < 0 || static_cast<std::size_t>(threat) >= threat_type_count)
        throw std::out_of_range("unknown threat type " + std::to_string(static_cast<int>(threat)));
}

} // namespace

int threat_importance(threat_type threat) {
    // Indexed by threat_type. The values are all different, so two different threats never tie:
    // infected (9) beats modification (8), which beats probably infected (7).
    static const int importance[threat_type_count] = {7, 8, 9, 6, 2, 5, 1, 4, 3};
    check_threat(threat);
    return importance[threat];
}

threat_type get_important_threat(const std::vector<threat_type>& threats) {
    if (threats.empty())
        throw std::invalid_argument("no threat to choose from");
    threat_type best = threats.front();
    for (threat_type t : threats)
        if (threat_importance(t) > threat_importance(best))
            best = t;
    return best;
}

action_type get_action_for_threat(const settings_t& settings, threat_type threat) {
    check_threat(threat);
    return settings.threats[threat];
}

action_type choose_action(const settings_t& settings, const std::vector<threat_type>& threats) {
    if (threats.empty())
        return action_ignore;
    // A single threat needs no ranking, but it is still checked, so an unknown value throws here
    // too.
    if (threats.size() == 1)
        return get_action_for_threat(settings, threats.front());
    return get_action_for_threat(settings, get_important_threat(threats));
}

} // namespace conclusion
} // namespace kavex
