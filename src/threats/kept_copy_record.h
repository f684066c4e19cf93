#pragma once
// The record of a kept copy (see kept_copies.h): the information file the
// copy's Quarantine entry is to have, as the Quarantine writes it, with
// `quarantine_name` naming where the copy waits meanwhile, and the copy's
// own look when it was kept. Read back at each start as outside input.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "quarantine/qu_file.h"

namespace pel_actions {

typedef pel::qu_file_t::qu_file_status_t kept_copy_t;

// What tells the copy from another file put at its name since: its size and
// time of change when it was kept, which a move away and back keeps, and a
// copy back that keeps its times.
struct kept_look_t {
    uint64_t size = 0;
    int64_t mtime_seconds = 0;
    long mtime_nanoseconds = 0;

    bool operator==(const kept_look_t& other) const {
        return size == other.size && mtime_seconds == other.mtime_seconds &&
               mtime_nanoseconds == other.mtime_nanoseconds;
    }
    bool operator!=(const kept_look_t& other) const { return !(*this == other); }
};

struct kept_record_t {
    kept_copy_t copy;
    // None in the records of earlier versions, which wrote no look.
    boost::optional<kept_look_t> look;
};

// The name of a record in the folder of kept copies: "kept.", six letters
// or digits, ".info"; the folder a backup waits in has the name without
// ".info".
bool is_kept_record_name(const std::string& name);
std::string kept_folder_of(const std::string& record_name);

std::string kept_copy_text(const kept_copy_t& copy, const boost::optional<kept_look_t>& look = boost::none);
// Throws std::invalid_argument on a text that holds no record, or whose copy
// is not where a kept copy may be: a backup (state "temp") in the folder of
// its record (`own_folder`), under the name of its original; a moved file
// (no state) in the folder of a move in `tmp` (a name of
// left_scratch_files.h), under its own name. Only the names are read: that
// the folders are folders of the program's own, and the copy a regular file
// of the person's in one (and the one it names), is for the one who acts on
// it to see.
kept_record_t parse_kept_copy(const std::string& text, const std::string& own_folder, const std::string& tmp);

// A backup of the file at `original` has this name in its folder: the
// file's own, which the person knows it by.
std::string kept_copy_name(const std::string& original);

} // namespace pel_actions
