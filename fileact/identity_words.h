#pragma once
// A file's identity (file_identity.h) as words of decimal numbers, as the
// command lines, the reports and root's records write it: DEVICE INODE SIZE
// MTIME-S MTIME-NS, and BORN-S BORN-NS where the birth is said too. Read back
// strictly: each number has one way to be written.
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/file_identity.h"

namespace fileact {

// The numbers, appended to `words`.
void push_identity(std::vector<std::string>& words, const file_identity_t& id, bool born);
// Five (or, with `born`, seven) numbers from words[at]; none when there are
// fewer or one of them is no such number.
boost::optional<file_identity_t> identity_at(const std::vector<std::string>& words, std::size_t at, bool born);

// The words of a line, split at each blank.
std::vector<std::string> words_of(const std::string& line);
// The words joined by blanks.
std::string line_of(const std::vector<std::string>& words);

} // namespace fileact
