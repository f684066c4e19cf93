/*
 * Tallies report entries in three maps, by entry kind, threat kind and action, plus a count of
 * examined objects. add(const entry_info_t&) routes one entry to the single-key add overloads, and
 * the named getters sum the map counts.
 */
#include "threats/report_stats.h"

#include <cassert>

namespace report {

namespace {

template <class Key>
std::size_t lookup(const std::map<Key, std::size_t>& map, Key key) {
    // Key 0 is the unknown value of each enum, which the add overloads never store, so the
    // assertion stops any lookup of it.
    assert(key != 0);
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

} // namespace

bool report_stats_t::add(const entry_info_t& info) {
    if (info.type == entry_action) {
        add(info.action_type);
        // A write error returns before the kind is counted, so it stays out of
        // kinds_[entry_action] and neutralized().
        if (info.action_type == entry_action_write_error)
            return false;
    }
    add(info.type);
    bool examined = false;
    if (info.type == entry_clean || info.type == entry_archive || info.type == entry_threat) {
        ++examined_;
        examined = true;
    }
    if (info.type == entry_threat)
        add(info.virus_type);
    // Never more objects neutralised than threats counted.
    const std::size_t threats = infected() + suspicious() + malicious();
    // The cap applies to the entry_action kind count only, not to actions_: after a single "cured"
    // entry with no threat counted, cured() is 1 while neutralized() is clamped to 0.
    if (threats < get(entry_action))
        kinds_[entry_action] = threats;
    return examined;
}

void report_stats_t::add(entry_type_t kind) {
    assert(kind != entry_unknown);
    ++kinds_[kind];
}

void report_stats_t::add(entry_virus_type_t virus) {
    assert(virus != entry_virus_unknown);
    ++viruses_[virus];
}

void report_stats_t::add(entry_action_type_t action) {
    assert(action != entry_action_unknown);
    ++actions_[action];
}

std::size_t report_stats_t::get(entry_type_t kind) const { return lookup(kinds_, kind); }
std::size_t report_stats_t::get(entry_virus_type_t virus) const { return lookup(viruses_, virus); }
std::size_t report_stats_t::get(entry_action_type_t action) const { return lookup(actions_, action); }

std::size_t report_stats_t::cured() const { return get(entry_action_cured); }
std::size_t report_stats_t::deleted() const { return get(entry_action_deleted); }
std::size_t report_stats_t::moved() const { return get(entry_action_moved); }
std::size_t report_stats_t::ignored() const { return get(entry_action_ignored); }

// Modifications count as infected.
std::size_t report_stats_t::infected() const { return get(entry_virus_infected) + get(entry_virus_modification); }

std::size_t report_stats_t::suspicious() const { return get(entry_virus_suspicious); }

std::size_t report_stats_t::malicious() const {
    return get(entry_virus_adware) + get(entry_virus_dialer) + get(entry_virus_joke) + get(entry_virus_riskware) +
           get(entry_virus_hacktool);
}

std::size_t report_stats_t::neutralized() const { return get(entry_action); }
std::size_t report_stats_t::errors() const { return get(entry_error); }

} // namespace report
