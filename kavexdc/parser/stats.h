#pragma once
// Counts of parsed report records by kind and group, and of the threats
// neutralised by each action. Copies share one state. Not locked: used from
// one thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/stats_reports.h"

namespace kavex {
namespace stats {

class stats_t {
public:
    struct statistics_t {
        std::map<parser::entry_type, unsigned long> by_type;
        std::map<parser::entry_global_type, unsigned long> by_group;
    };
    // Copies share the reports themselves (see stats_reports.h).
    typedef stats::reports_t reports_t;
    // By the action's entry type: cured, removed, moved.
    typedef std::map<parser::entry_type, unsigned long> neutralized_t;

    stats_t();

    // Keeps the report and counts every record, nested ones included.
    void add(const std::string& path, const std::vector<parser::entry_t>& records);
    // Counts the threats of the path's latest report as neutralised by the
    // action; a path without a report changes nothing.
    void set_neutralized(const std::string& path, parser::entry_type action);
    void reset();

    // The state itself, which the statistics files read and write in place.
    statistics_t& get_statistics();
    const statistics_t& get_statistics() const;
    neutralized_t& get_neutralized();
    const neutralized_t& get_neutralized() const;
    reports_t& get_reports();
    const reports_t& get_reports() const;

    unsigned long total_files() const;
    unsigned long count_of(parser::entry_type type) const;
    unsigned long count_of(parser::entry_global_type group) const;
    unsigned long count_of_neutralized(parser::entry_type action) const;
    unsigned long neutralized() const;

    unsigned long infected() const;
    unsigned long malicious() const;
    unsigned long suspicious() const;
    unsigned long threats() const;
    unsigned long errors() const;
    unsigned long cured() const;
    unsigned long removed() const;
    unsigned long moved() const;

private:
    struct impl_t;
    std::shared_ptr<impl_t> impl_;
};

} // namespace stats
} // namespace kavex
