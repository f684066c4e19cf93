#pragma once
// What tells one regular file from another at a path, and one state of it
// from the next: its device and inode, its size and the time of its last
// change to the nanosecond. A cure takes it when it reads the file and
// compares it right before it puts the cured copy in the file's place, so
// that nothing written or put there meanwhile is overwritten.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace pel {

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

    // The same file: one device and inode.
    bool same_file(const file_identity_t& other) const;
    // The words `stat -c '%d:%i:%s:%.9Y'` prints for it, for a command that
    // checks the file itself.
    std::string stat_text() const;

    bool operator==(const file_identity_t& other) const;
    bool operator!=(const file_identity_t& other) const { return !(*this == other); }
};

} // namespace pel
