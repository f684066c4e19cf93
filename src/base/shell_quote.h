#pragma once
// Quoting for the POSIX shell: a word quoted here reaches the program as
// exactly one argument, whatever quotes, blanks, newlines, "$( )" or back
// quotes it holds.
#include <string>
#include <vector>

namespace pel_utils {

// The word in single quotes; each single quote inside becomes '\''.
std::string shell_quote(const std::string& word);

// Each word quoted, joined by blanks: a shell line that runs words[0] with
// the other words as its arguments.
std::string shell_join(const std::vector<std::string>& words);

} // namespace pel_utils
