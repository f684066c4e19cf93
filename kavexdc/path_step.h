#pragma once
// One thing a path passes through on its way to a file, a folder or a link
// followed, as it was looked at: its device and inode, which tell it from
// any other, and its time of change of status. That time moves when the
// folder (or link) is renamed or exchanged, and nobody can set it: a folder
// exchanged with another and put back still shows that it moved. It also
// moves when the folder gains or loses an entry, or its owner or mode
// change, which cannot be told from a move.
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>

#include <boost/optional.hpp>

class path_step_t {
public:
    // What statx is asked for to make one.
    static const unsigned int statx_mask = STATX_TYPE | STATX_INO | STATX_CTIME;

    // From a statx of the thing itself (AT_SYMLINK_NOFOLLOW) asked for
    // statx_mask; none for what is neither a folder nor a link, or a look
    // that lacks any of it.
    static boost::optional<path_step_t> of(const struct statx& st);
    // The folder open as `fd` (O_PATH too).
    static boost::optional<path_step_t> of(int fd);

    bool is_link() const { return link_; }

    // Whether `now`, a later look at what lies at this step's place, is
    // another folder or link, or this one changed at or after `since`: a
    // time after this look, from the clock the file system stamps its
    // times from (CLOCK_REALTIME_COARSE). A change made before `since` is
    // not counted: whoever asks knows that what lay at the place at `since`
    // was this step, or it is told by the identity.
    bool changed_since(const path_step_t& now, const struct timespec& since) const;

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int64_t ctime_seconds_ = 0;
    uint32_t ctime_nanoseconds_ = 0;
    bool link_ = false;
};
