#pragma once
// A file as a scan looked at it before its path went to the daemon: its
// identity (see fileact/file_identity.h), and what the identity does not
// keep but any change to the file or to its name moves, its time of change
// of status and its number of links. Made from the look the walk takes of
// every file anyway (statx, a link not followed), so that a clean answer
// costs nothing more. Only an answer that matters (one that is not clean)
// asks the path once more: a write or a truncation since the look moves the
// size and times, a rename, a removal or another file put at the name shows
// another file or none, and a new file that got the inode of a removed one
// has another birth. (The file system stamps times from a clock that moves
// every few milliseconds: only a file born, looked at, removed and replaced
// within one such step could pass for the one looked at.)
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "fileact/file_identity.h"

class sent_look_t {
public:
    // Nothing looked at, or nothing that could be: no identity.
    sent_look_t() = default;
    // From a statx of the file itself (AT_SYMLINK_NOFOLLOW) asked for
    // file_identity_t::statx_mask; what is no regular file has no identity.
    explicit sent_look_t(const struct statx& st);

    const boost::optional<fileact::file_identity_t>& identity() const { return identity_; }
    // Whether the path names another file now, or the file looked at
    // changed since; false for a look without an identity. A path that
    // cannot be looked at any more does not name the file looked at.
    bool changed_at(const std::string& path) const;
    // The same for the entry `name` of the open folder `dir` (O_PATH too).
    bool changed_at(int dir, const std::string& name) const;

private:
    boost::optional<fileact::file_identity_t> identity_;
    int64_t ctime_seconds_ = 0;
    uint32_t ctime_nanoseconds_ = 0;
    uint32_t links_ = 0;
};
