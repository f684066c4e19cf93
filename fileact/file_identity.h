#pragma once
// What tells one regular file from another at a path, and one state of it
// from the next: its device and inode, its size and the time of its last
// change to the nanosecond. An action takes it when the file is judged and
// compares it, as numbers, right before it touches the file, so that
// nothing written or put at the path meanwhile is acted on.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace fileact {

struct file_identity_t {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    int64_t mtime_seconds = 0;
    long mtime_nanoseconds = 0;

    // The regular file at the path itself (a link is not followed); none
    // when there is none, `errno` then telling why (EINVAL for another kind).
    static boost::optional<file_identity_t> of(const std::string& path);
    // The same for an open file.
    static boost::optional<file_identity_t> of(int fd);
    // The same for the entry `name` of the open folder `dir`.
    static boost::optional<file_identity_t> of(int dir, const std::string& name);
    static boost::optional<file_identity_t> of(const struct stat& st);

    // The same file: one device and inode.
    bool same_file(const file_identity_t& other) const;

    bool operator==(const file_identity_t& other) const;
    bool operator!=(const file_identity_t& other) const { return !(*this == other); }
};

} // namespace fileact
