#pragma once
// One thing a path passes through on its way to a file, a folder or a link
// followed, as it was looked at: its device and inode, which tell it from
// any other, its time of change of status, its owner and mode.
//
// The time of change of status moves when the folder (or link) is renamed
// or exchanged, and nobody can set it: a folder exchanged with another and
// put back still shows that it moved. It also moves whenever the folder
// gains or loses an entry, which cannot be told from a move. So it tells
// only where a move could have been another user's doing: where someone
// other than root and the person scanning may rename the entry, in a
// folder others may write to (and, when that folder is sticky, own it or
// the entry). Elsewhere only root or the person could have moved it, which
// misleads nobody; the folders busy with entries of their own (/tmp, the
// home folder) are such places.
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>

#include <boost/optional.hpp>

class path_step_t {
public:
    // What statx is asked for to make one.
    static const unsigned int statx_mask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_CTIME;

    // From a statx of the thing itself (AT_SYMLINK_NOFOLLOW) asked for
    // statx_mask; none for what is neither a folder nor a link, or a look
    // that lacks any of it.
    static boost::optional<path_step_t> of(const struct statx& st);
    // The folder open as `fd` (O_PATH too).
    static boost::optional<path_step_t> of(int fd);

    bool is_link() const { return S_ISLNK(mode_); }

    // The time now of the clock the file system stamps its times from.
    static struct timespec clock_now();

    // Whether `now`, a later look at what lies at this step's place, is
    // another folder or link than this one, or this one moved, as far as
    // can be told, at or after `since` (a time of clock_now()): its time
    // of change of status moved there, and someone other than root and
    // `person` may rename it out of `in`, the folder it is an entry of as
    // looked at with `now` (none where no rename puts anything else: "/",
    // "..").
    bool changed_since(const path_step_t& now, const struct timespec& since, const path_step_t* in, uid_t person) const;

private:
    // Whether someone other than root and `person` may rename the entry
    // `entry` of this folder.
    bool others_may_move(const path_step_t& entry, uid_t person) const;

    dev_t device_ = 0;
    ino_t inode_ = 0;
    int64_t ctime_seconds_ = 0;
    uint32_t ctime_nanoseconds_ = 0;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
};
