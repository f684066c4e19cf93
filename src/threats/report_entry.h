#pragma once
// A typed entry of the daemon's report text: one scanned object with the
// phrases its lines carry.
#include <cassert>
#include <cstddef>
#include <string>

namespace report {

enum entry_type_t : int {
    entry_unknown = 0,
    entry_clean = 1,
    entry_skipped = 2,
    entry_error = 3,
    entry_archive = 4, // archive or packed object
    entry_action = 5,  // the line reports what was done
    entry_threat = 6,  // the line names a threat
};

enum entry_action_type_t : int {
    entry_action_unknown = 0,
    entry_action_cured = 1,
    entry_action_deleted = 2,
    entry_action_moved = 3,
    entry_action_ignored = 4,
    entry_action_write_error = 7,
};

enum entry_virus_type_t : int {
    entry_virus_unknown = 0,
    entry_virus_infected = 1,
    entry_virus_modification = 2,
    entry_virus_suspicious = 3,
    entry_virus_adware = 4,
    entry_virus_dialer = 5,
    entry_virus_joke = 6,
    entry_virus_riskware = 7,
    entry_virus_hacktool = 8,
};

struct entry_info_t {
    entry_info_t() = default;
    // A kind that carries neither an action nor a threat kind.
    explicit entry_info_t(entry_type_t kind) : type(kind) { assert(kind != entry_action && kind != entry_threat); }
    entry_info_t(entry_type_t kind, entry_action_type_t action) : type(kind), action_type(action) {
        assert(kind == entry_action);
    }
    entry_info_t(entry_type_t kind, entry_virus_type_t virus) : type(kind), virus_type(virus) {
        assert(kind == entry_threat);
    }

    bool operator==(const entry_info_t& o) const {
        return type == o.type && action_type == o.action_type && virus_type == o.virus_type;
    }

    entry_type_t type = entry_unknown;
    entry_action_type_t action_type = entry_action_unknown;
    entry_virus_type_t virus_type = entry_virus_unknown;
};

struct entry_t {
    // Number of leading '>' characters.
    std::size_t level = 0;
    std::string path;
    // The matched phrase, unless it reports an action.
    std::string phrase;
    std::string action_phrase;
    // The text after the phrase.
    std::string rest;
    entry_info_t info;
};

} // namespace report
