#pragma once
// One entry of a folder, whatever its kind, as it was looked at: its device
// and inode, its size, the time of its last change and the time it was
// born. What a person agreed to have overwritten is compared whole right
// before it is replaced: device and inode alone do not tell, as a file
// system gives a new file the inode of one just removed at once (ext4
// does). The birth is the file system's birth time where it keeps one;
// elsewhere the time of the last change of status stands in, which a new
// file always moves, and so do a rename, a new owner or a new mode (see
// fileact/file_identity.h).
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "quarantine/restore_record.h"

namespace pel {

struct qu_entry_state_t {
    qu_entry_id_t id;
    uint64_t size = 0;
    int64_t mtime_seconds = 0;
    long mtime_nanoseconds = 0;
    int64_t born_seconds = 0;
    long born_nanoseconds = 0;
    // The birth time is the file system's own, which a rename leaves.
    bool birth_kept = false;

    // What lies at the path itself (a link is not followed); none when
    // nothing does, `errno` then telling why.
    static boost::optional<qu_entry_state_t> at(const std::string& path);
    // The same for the entry `name` of the open folder `folder`.
    static boost::optional<qu_entry_state_t> at(int folder, const std::string& name);

    // The same entry after our own rename of it: everything a rename leaves
    // as it was.
    bool renamed_from(const qu_entry_state_t& before) const;

    // The whole state.
    bool operator==(const qu_entry_state_t& other) const;
    bool operator!=(const qu_entry_state_t& other) const { return !(*this == other); }
};

} // namespace pel
