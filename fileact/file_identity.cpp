#include "fileact/file_identity.h"

#include <fcntl.h>

#include <cerrno>

namespace fileact {

boost::optional<file_identity_t> file_identity_t::of(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return boost::none;
    }
    file_identity_t id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtime_seconds = st.st_mtim.tv_sec;
    id.mtime_nanoseconds = st.st_mtim.tv_nsec;
    return id;
}

boost::optional<file_identity_t> file_identity_t::of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return boost::none;
    return of(st);
}

boost::optional<file_identity_t> file_identity_t::of(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return boost::none;
    return of(st);
}

boost::optional<file_identity_t> file_identity_t::of(int dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return boost::none;
    return of(st);
}

bool file_identity_t::same_file(const file_identity_t& other) const {
    return device == other.device && inode == other.inode;
}

bool file_identity_t::operator==(const file_identity_t& other) const {
    return same_file(other) && size == other.size && mtime_seconds == other.mtime_seconds &&
           mtime_nanoseconds == other.mtime_nanoseconds;
}

} // namespace fileact
