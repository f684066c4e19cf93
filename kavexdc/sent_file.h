#pragma once
// The file a scanning thread hands to the daemon, as it is at that moment:
// its identity (see fileact/file_identity.h), taken through a descriptor
// that holds the file itself (O_PATH: no link followed, nothing read,
// nothing opened for the daemon to wait on), so that once the daemon has
// answered, that very file can be asked whether it changed while it was
// read, without a second look at its path: a write or a truncation moves
// its size and times, and a rename, a removal or another file moved over
// its name moves its links and its time of change of status.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "fileact/file_identity.h"
#include "fileact/unique_fd.h"

class sent_file_t {
public:
    // Looks at the file at the path; what is no regular file, or cannot be
    // reached, has no identity.
    explicit sent_file_t(const std::string& path);
    sent_file_t(const sent_file_t&) = delete;
    sent_file_t& operator=(const sent_file_t&) = delete;

    const boost::optional<fileact::file_identity_t>& identity() const { return identity_; }
    // Whether the file changed, or left its name, since it was looked at;
    // false for one without an identity. A look at the held file, not at
    // its path: ask it once the daemon has answered, and only when the
    // answer matters (one that is not clean).
    bool changed() const;

private:
    fileact::unique_fd_t fd_;
    boost::optional<fileact::file_identity_t> identity_;
    // What the identity does not keep and a change moves.
    struct statx_timestamp ctime_ {};
    uint32_t links_ = 0;
};
