#pragma once
// Writing a state or configuration file so that a crash, a full disk or a
// concurrent reader never sees it half written.
#include <sys/types.h>

#include <string>

namespace pel_utils {

// Writes content to a temporary file beside path, syncs it and renames it over
// path. The file gets exactly `mode`, whatever the umask. On failure the old
// file is left whole, the temporary file is removed and
// boost::system::system_error is thrown (errno, text naming the path).
void safe_write_file(const std::string& path, const std::string& content, mode_t mode = 0600);

} // namespace pel_utils
