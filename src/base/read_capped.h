#pragma once
// Reading a file that may be damaged or hostile into memory, never more than
// a bound the caller chooses.
#include <cstddef>
#include <string>

namespace pel_utils {

// Fills `text` with the whole file. Returns false, with `text` empty, when
// the file cannot be opened. A file larger than `cap` bytes throws
// std::length_error naming the path (after reading at most a little more
// than cap bytes of it); a read error throws boost::system::system_error.
bool read_file_capped(const std::string& path, std::size_t cap, std::string& text);
// The same for a file already open, from where it is read now; `path` names
// it in what is thrown.
void read_open_file_capped(int fd, std::size_t cap, const std::string& path, std::string& text);

} // namespace pel_utils
