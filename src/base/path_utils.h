#pragma once
// Path-string helpers and the naming of a free target for a copy.
#include <string>
#include <vector>

namespace pel_utils {

// out = the part after the last '/' of path, or "" when path holds no '/'.
void extract_filename(const std::string& path, std::string& out);
// POSIX dirname and basename of a copy of path, whatever its length.
std::string dir_name(const std::string& path);
std::string base_name(const std::string& path);
// The canonical absolute path, or "" (logged at debug level) on failure.
std::string realpath(const std::string& path);
// One element of paths equals path exactly.
bool is_vector_contains_path(const std::string& path, const std::vector<std::string>& paths);
// The matches of glob(3) in its order; unreadable directories are logged
// and skipped, no match gives an empty list.
std::vector<std::string> glob(const std::string& pattern, int flags);
int glob_err_func(const char* path, int err);
// The first of path, path(1) ... path(65535) that does not exist; throws
// std::logic_error when all are taken.
std::string get_filename_for_copy(const std::string& path);

} // namespace pel_utils
