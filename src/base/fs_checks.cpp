#include "base/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs_error.h"
#include "base/path_utils.h"

namespace fs {

namespace {

bool accessible_or_missing(const std::string& path, int mode) {
    return access(path.c_str(), mode) == 0 || errno == ENOENT;
}

// stat with symbolic links followed; false for a path that does not exist,
// throws for any other failure.
bool stat_existing(const std::string& path, struct stat& st) {
    if (::stat(path.c_str(), &st) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw_system_error(errno, path);
}

} // namespace

bool access_read_to_file(const std::string& path) { return accessible_or_missing(path, R_OK); }

bool access_to_file(const std::string& path) { return accessible_or_missing(path, R_OK | W_OK); }

bool access_to_dir(const std::string& path) { return access(pel_utils::dir_name(path).c_str(), W_OK | X_OK) == 0; }

uint64_t filesize(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool file_or_link_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat_existing(path, st) && !S_ISDIR(st.st_mode);
}

bool directory_exists(const std::string& path) {
    struct stat st;
    return stat_existing(path, st) && S_ISDIR(st.st_mode);
}

} // namespace fs
