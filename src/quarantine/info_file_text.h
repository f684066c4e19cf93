#pragma once
// The text of an information file and its reading, apart from any file.
#include <map>
#include <string>

#include "quarantine/qu_file.h"

namespace pel {

// The fourteen lines of a record, the report escaped onto one line, then
// "arrival" where the record knows it and the mark of root's taking where
// the record has it.
std::string make_info_file_text(const qu_file_t::qu_file_status_t& status);

// The key and value of every line that has one; a later line wins.
typedef std::map<std::string, std::string> info_file_values_t;
info_file_values_t info_file_values(const std::string& text);

// Reads the text over the record (see qu_file_t::set_info_from_file).
void read_info_file_text(const std::string& text, qu_file_t::qu_file_status_t& status);

// Backslashes doubled, then line feeds written as backslash and "n".
std::string escape_report(const std::string& report);
// Every backslash-"n" not preceded by a backslash becomes a line feed, then
// every pair of backslashes one backslash. Not the exact inverse of the
// escaping: a backslash before a line feed does not come back.
std::string unescape_report(const std::string& text);

} // namespace pel
