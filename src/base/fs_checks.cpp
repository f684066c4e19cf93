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

bool access_to_dir(const std::string& path) {
    const std::string dir = pel_utils::dir_name(path);
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return false;
    // In a sticky folder (as /tmp) only root and the owner of the entry or
    // of the folder may rename or remove the entry.
    struct stat folder, entry;
    if (geteuid() == 0 || ::stat(dir.c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX) ||
        ::lstat(path.c_str(), &entry) != 0)
        return true;
    return entry.st_uid == geteuid() || folder.st_uid == geteuid();
}

bool own_entry(const std::string& path) {
    struct stat st;
    return geteuid() == 0 || (::lstat(path.c_str(), &st) == 0 && st.st_uid == geteuid());
}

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

std::string in_the_way(const std::string& path, bool want_directory) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        // A folder may be reached through a link; a file is opened without
        // following one.
        struct stat target;
        if (want_directory && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0)
            st = target;
        const bool fits = want_directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
        return fits ? std::string() : path;
    }
    for (std::string dir = pel_utils::dir_name(path);; dir = pel_utils::dir_name(dir)) {
        if (::stat(dir.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) ? std::string() : dir;
        // Missing parents are looked past; any other failure (a search
        // permission missing) is not something in the way.
        if ((errno != ENOENT && errno != ENOTDIR) || dir == "/" || dir == ".")
            return std::string();
    }
}

} // namespace fs
