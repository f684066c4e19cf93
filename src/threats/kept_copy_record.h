#pragma once
// The record of a kept copy (see kept_copies.h): the information file the
// copy's Quarantine entry is to have, as the Quarantine writes it, with
// `quarantine_name` naming where the copy waits meanwhile. Read back at each
// start as outside input.
#include <string>

#include "quarantine/qu_file.h"

namespace pel_actions {

typedef pel::qu_file_t::qu_file_status_t kept_copy_t;

// The name of a record in the folder of kept copies: "kept.", six letters
// or digits, ".info"; the folder a backup waits in has the name without
// ".info".
bool is_kept_record_name(const std::string& name);
std::string kept_folder_of(const std::string& record_name);

std::string kept_copy_text(const kept_copy_t& copy);
// Throws std::invalid_argument on a text that holds no record, or whose copy
// is not where a kept copy may be: a backup (state "temp") in the folder of
// its record (`own_folder`), under the name of its original; a moved file
// (no state) in the folder of a move in `tmp` (a name of
// left_scratch_files.h), under its own name. Only the names are read: that
// the folders are folders of the program's own, and the copy a regular file
// of the person's in one, is for the one who acts on it to see.
kept_copy_t parse_kept_copy(const std::string& text, const std::string& own_folder, const std::string& tmp);

// A backup of the file at `original` has this name in its folder: the
// file's own, which the person knows it by.
std::string kept_copy_name(const std::string& original);

} // namespace pel_actions
