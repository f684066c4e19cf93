#pragma once
// Counts of report entries by kind, threat kind and action.
#include <cstddef>
#include <map>

#include "threats/report_entry.h"

namespace report {

class report_stats_t {
public:
    // Counts one entry; true when it counts as an examined object (clean,
    // archive or threat). A write error counts only as that action.
    bool add(const entry_info_t& info);
    void add(entry_type_t kind);
    void add(entry_virus_type_t virus);
    void add(entry_action_type_t action);

    // 0 for a key never counted; key 0 is not counted.
    std::size_t get(entry_type_t kind) const;
    std::size_t get(entry_virus_type_t virus) const;
    std::size_t get(entry_action_type_t action) const;

    std::size_t examined() const { return examined_; }
    std::size_t cured() const;
    std::size_t deleted() const;
    std::size_t moved() const;
    std::size_t ignored() const;
    std::size_t infected() const;
    std::size_t suspicious() const;
    std::size_t malicious() const;
    std::size_t neutralized() const;
    std::size_t errors() const;

private:
    std::size_t examined_ = 0;
    std::map<entry_type_t, std::size_t> kinds_;
    std::map<entry_virus_type_t, std::size_t> viruses_;
    std::map<entry_action_type_t, std::size_t> actions_;
};

} // namespace report
