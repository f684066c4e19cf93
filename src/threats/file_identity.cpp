/*
 * Builds identities of regular files from stat results, either by path without following a final
 * link or by open descriptor, and compares them. same_file matches device and inode only, while
 * equality also needs the same size and modification time, so a file rewritten in place counts as
 * changed.
 */
#include "threats/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace pel {

namespace {

// Anything but a regular file yields none with errno set to EINVAL, which callers can tell apart
// from a failed stat's errno.
boost::optional<file_identity_t> from(const struct stat& st) {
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

} // namespace

boost::optional<file_identity_t> file_identity_t::of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return boost::none;
    return from(st);
}

boost::optional<file_identity_t> file_identity_t::of(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return boost::none;
    return from(st);
}

bool file_identity_t::same_file(const file_identity_t& other) const {
    return device == other.device && inode == other.inode;
}

std::string file_identity_t::stat_text() const {
    char text[128];
    // Device, inode and size, then seconds and nine-digit nanoseconds, as in
    // 2049:131:4096:1700.000000005.
    std::snprintf(text, sizeof text, "%llu:%llu:%llu:%lld.%09ld", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode), static_cast<unsigned long long>(size),
                  static_cast<long long>(mtime_seconds), mtime_nanoseconds);
    return text;
}

bool file_identity_t::operator==(const file_identity_t& other) const {
    return same_file(other) && size == other.size && mtime_seconds == other.mtime_seconds &&
           mtime_nanoseconds == other.mtime_nanoseconds;
}

} // namespace pel
