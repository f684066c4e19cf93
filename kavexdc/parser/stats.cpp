/*
 * Accumulates scan results. Each scanned object's path and records are kept in order, every record
 * is counted by type and by group, and actions applied to threats are tallied separately. add must
 * come before set_neutralized for the same path, because set_neutralized finds its records in what
 * add stored. The derived totals are sums over these counts.
 */
#include "kavexdc/parser/stats.h"

namespace kavex {
namespace stats {

using parser::entry_type;
using parser::entry_global_type;

// Created by the constructor; stats_t reaches all of its state through impl_.
struct stats_t::impl_t {
    reports_t reports;
    neutralized_t neutralized;
    statistics_t statistics;
};

namespace {

// Using find rather than operator[] keeps const lookups from inserting zero entries.
template <class Map, class Key>
unsigned long lookup(const Map& map, Key key) {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

} // namespace

stats_t::stats_t() : impl_(std::make_shared<impl_t>()) {}

void stats_t::add(const std::string& path, const std::vector<parser::entry_t>& records) {
    impl_->reports.emplace_back(path, records);
    for (const parser::entry_t& r : records) {
        // Counts are per record, not per object: an archive with three infected members adds
        // three.
        ++impl_->statistics.by_type[r.type];
        ++impl_->statistics.by_group[r.global_type];
    }
}

void stats_t::set_neutralized(const std::string& path, entry_type action) {
    // The newest report for the path is used, and each threat record in it adds one under the
    // action. An unknown path changes nothing, and a second call for the same path counts again.
    for (auto it = impl_->reports.rbegin(); it != impl_->reports.rend(); ++it) {
        if (it->first != path)
            continue;
        for (const parser::entry_t& r : it->second)
            if (r.global_type == parser::global_threat)
                ++impl_->neutralized[action];
        return;
    }
}

void stats_t::reset() {
    impl_->reports.clear();
    impl_->neutralized.clear();
    impl_->statistics.by_type.clear();
    impl_->statistics.by_group.clear();
}

stats_t::statistics_t& stats_t::get_statistics() { return impl_->statistics; }
const stats_t::statistics_t& stats_t::get_statistics() const { return impl_->statistics; }
stats_t::neutralized_t& stats_t::get_neutralized() { return impl_->neutralized; }
const stats_t::neutralized_t& stats_t::get_neutralized() const { return impl_->neutralized; }
stats_t::reports_t& stats_t::get_reports() { return impl_->reports; }
const stats_t::reports_t& stats_t::get_reports() const { return impl_->reports; }

unsigned long stats_t::total_files() const { return impl_->reports.size(); }

unsigned long stats_t::count_of(entry_type type) const { return lookup(impl_->statistics.by_type, type); }

unsigned long stats_t::count_of(entry_global_type group) const { return lookup(impl_->statistics.by_group, group); }

unsigned long stats_t::count_of_neutralized(entry_type action) const { return lookup(impl_->neutralized, action); }

unsigned long stats_t::neutralized() const {
    unsigned long sum = 0;
    for (const auto& n : impl_->neutralized)
        sum += n.second;
    return sum;
}

unsigned long stats_t::infected() const {
    // Counts definite infections only; probable ones are counted by suspicious.
    return count_of(parser::entry_infected) + count_of(parser::entry_modification);
}

unsigned long stats_t::malicious() const {
    return count_of(parser::entry_adware) + count_of(parser::entry_dialer) + count_of(parser::entry_joke) +
           count_of(parser::entry_riskware) + count_of(parser::entry_hacktool);
}

unsigned long stats_t::suspicious() const { return count_of(parser::entry_probably_infected); }
// Counts the whole threat group, so immunized records count here even though infected, malicious
// and suspicious do not count them.
unsigned long stats_t::threats() const { return count_of(parser::global_threat); }
unsigned long stats_t::errors() const { return count_of(parser::global_error); }
unsigned long stats_t::cured() const { return count_of_neutralized(parser::entry_cured); }
unsigned long stats_t::removed() const { return count_of_neutralized(parser::entry_removed); }
unsigned long stats_t::moved() const { return count_of_neutralized(parser::entry_moved); }

} // namespace stats
} // namespace kavex
