#pragma once
// What tells one regular file from another at a path, and one state of it
// from the next: its device and inode, its size, the time of its last
// change to the nanosecond, and the time it was born. An action takes it
// when the file is judged and compares it whole, as numbers, right before
// it touches the file, so that nothing written or put at the path
// meanwhile is acted on.
//
// Device and inode alone do not tell: a file system gives a new file the
// inode of one just removed, at once (ext4 does), and a new download may
// have the size and time of change of the old one (a copy that keeps the
// server's time). What such a file cannot repeat is its birth: the birth
// time where the file system keeps one (statx, STATX_BTIME), which no
// rename, exchange or change of owner or mode ever moves. Where it keeps
// none, the time of the last change of status stands in: nobody can set
// it, and a new file gets the present one. It also moves on a rename, a
// new link or a change of owner, mode or attributes, so there a file so
// handled since it was judged counts as another (nothing is done to it);
// our own steps (the rename aside of a remove, the move into the
// Quarantine, the exchange of a cure) compare before they rename, and after
// it only what a rename leaves as it was (same_file, same_content, and
// kept_since, which adds the birth time where it is the file system's own).
//
// The same numbers tell any other entry of a folder too (a link as a link,
// a FIFO, a folder), where something that may be of any kind is looked at:
// the file a restore may replace.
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
    // The birth time, or the time of the last change of status where the
    // file system keeps no birth time (see above).
    int64_t born_seconds = 0;
    long born_nanoseconds = 0;
    // The kind of entry: the type bits of its mode. A regular file unless
    // made by entry_of.
    mode_t kind = S_IFREG;
    // Whether the birth is the file system's own birth time, which no
    // rename moves. How the identity was taken, not what it tells: not
    // compared.
    bool birth_kept = false;

    // The regular file at the path itself (a link is not followed); none
    // when there is none, `errno` then telling why (EINVAL for another kind).
    static boost::optional<file_identity_t> of(const std::string& path);
    // The same for an open file (a descriptor opened with O_PATH too).
    static boost::optional<file_identity_t> of(int fd);
    // The same for the entry `name` of the open folder `dir`.
    static boost::optional<file_identity_t> of(int dir, const std::string& name);
    static boost::optional<file_identity_t> of(const struct statx& st);
    // The entry at the path, or the entry `name` of the open folder `dir`,
    // whatever its kind (a link is not followed); none when there is none,
    // `errno` then telling why.
    static boost::optional<file_identity_t> entry_of(const std::string& path);
    static boost::optional<file_identity_t> entry_of(int dir, const std::string& name);
    // What statx is asked for to make one.
    static const unsigned int statx_mask = STATX_BASIC_STATS | STATX_BTIME;

    // The same file: one device and inode (and kind).
    bool same_file(const file_identity_t& other) const;
    // The same file with the same content: device, inode, size and time of
    // change, whatever a rename or an exchange did to the rest since.
    bool same_content(const file_identity_t& other) const;
    // The entry `before` was taken of, with the same content, after renames
    // and changes of owner or mode since: same_content, and the birth where
    // `before` has the file system's own (a new file at its freed inode has
    // another). Where it has none, the time of change stands alone.
    bool kept_since(const file_identity_t& before) const;

    // The whole identity.
    bool operator==(const file_identity_t& other) const;
    bool operator!=(const file_identity_t& other) const { return !(*this == other); }
};

} // namespace fileact
