#pragma once
// Whether a path taken from the settings names a file the system can open:
// what the settings hold for a pid file or a log is opened as it stands, and
// a path the system refuses would only fail there, at every use.
#include <string>

namespace pel {

// An absolute path of at most PATH_MAX - 1 bytes, no name in it longer than
// NAME_MAX, that ends in a name (not in "/", "." or "..").
bool usable_file_path(const std::string& path);

// The part of a path after its last "/", the whole path when it has none.
std::string last_name(const std::string& path);

} // namespace pel
