#pragma once
// The text of an information file and its reading, apart from any file.
#include <cstddef>
#include <map>
#include <string>

#include "quarantine/qu_file.h"

namespace pel {

// The most of an information file that is read: far above any real report,
// the bound only keeps a hostile file from taking the memory.
constexpr std::size_t info_file_cap = 16u << 20;

// The fourteen lines of a record, the report escaped onto one line, then
// "arrival" where the record knows it and the mark of root's taking where
// the record has it.
std::string make_info_file_text(const qu_file_t::qu_file_status_t& status);

// The key and value of every line that has one; a later line wins.
typedef std::map<std::string, std::string> info_file_values_t;
info_file_values_t info_file_values(const std::string& text);

// Reads the text over the record. A "time" that is missing or no number,
// or an "arrival" that is there and no number, leaves the record of no
// known date (`date_unknown`) and the reading goes on; any other number
// missing or bad stops the reading at its key, the fields after it left at
// their defaults. Either way the record is marked `read_in_part` and the
// first error is thrown once the reading ends.
void read_info_file_text(const std::string& text, qu_file_t::qu_file_status_t& status);

// Backslashes doubled, then line feeds written as backslash and "n".
std::string escape_report(const std::string& report);
// Every backslash-"n" not preceded by a backslash becomes a line feed, then
// every pair of backslashes one backslash. Not the exact inverse of the
// escaping: a backslash before a line feed does not come back.
std::string unescape_report(const std::string& text);

} // namespace pel
