#pragma once
// One line of the scanning daemon's report, parsed into a typed record.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace kavex {
namespace parser {

// The kind of a report line, one value per phrase the daemon ends a line
// with (two phrases share 16 and two share 26). 0 is only the zero value.
enum entry_type : std::int32_t {
    entry_none = 0,
    entry_ok = 1,
    entry_skipped = 2,
    entry_empty_file = 3,
    entry_socket = 4,
    entry_link = 5,
    entry_link_to_scanned = 6,
    entry_excluded = 7,
    entry_aborted_permission = 8,
    entry_aborted = 9,
    entry_write_error = 10,
    entry_read_error = 11,
    entry_open_error = 12,
    entry_splitted = 13,
    entry_path_too_long = 14,
    entry_too_large = 15,
    entry_no_memory = 16,
    entry_read_link_error = 17,
    entry_attributes_error = 18,
    entry_crc_error = 19,
    entry_decompression_error = 20,
    entry_password_protected = 21,
    entry_nesting_limit = 22,
    entry_archive = 23,
    entry_packed = 24,
    entry_cured = 25,
    entry_removed = 26,
    entry_moved = 27,
    entry_ignored = 28,
    entry_incurable = 29,
    entry_probably_infected = 30,
    entry_modification = 31,
    entry_infected = 32,
    entry_immunized = 33,
    entry_adware = 34,
    entry_dialer = 35,
    entry_joke = 36,
    entry_riskware = 37,
    entry_hacktool = 38,
};

const std::int32_t entry_type_max = entry_hacktool;

// The group of an entry type.
enum entry_global_type : std::int32_t {
    global_none = 0,
    global_clean = 1,
    global_skipped = 2,
    global_error = 3,
    global_archive = 4,
    global_action = 5,
    global_threat = 6,
};

const std::int32_t entry_global_type_max = global_threat;

struct entry_t {
    entry_t() = default;
    entry_t(unsigned long level, const std::string& path, entry_type type, entry_global_type global_type,
            const std::string& rest)
        : level(level), path(path), type(type), global_type(global_type), rest(rest) {}

    bool operator==(const entry_t& o) const {
        return level == o.level && path == o.path && type == o.type && global_type == o.global_type && rest == o.rest;
    }
    bool operator!=(const entry_t& o) const { return !(*this == o); }

    // Number of '>' characters the line starts with: depth inside archives.
    unsigned long level = 0;
    // Text between the '>' characters and the phrase.
    std::string path;
    entry_type type = entry_none;
    entry_global_type global_type = global_none;
    // Everything after the phrase (a virus name, a packer, an error text).
    std::string rest;
};

// The line without a leading daemon process tag such as "[12345]  ".
std::string clear_kavexd_pid(const std::string& line);

// The record of one report line; nothing for a clean object (" - Ok") and
// for a line that ends with no known phrase.
boost::optional<entry_t> parse_line(const std::string& line);

// Whether the line is about `object` itself or about a member of it (an
// archive's member is named after the object, a '/' and the member's
// name); a line about any other object says nothing of it.
bool is_about(const entry_t& entry, const std::string& object);

} // namespace parser
} // namespace kavex
