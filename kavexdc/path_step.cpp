#include "kavexdc/path_step.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace {

const uint32_t second_ns = 1000000000;

// The file system stamps its times at a granule of its own (a nanosecond, a
// hundred, ten milliseconds, a second, two), so a change made after `since`
// may carry a time below it, down to the start of its granule. The granule
// is guessed from times the file system gave: the largest power of ten
// their nanoseconds are multiples of, and two seconds when they have none.
// Too coarse a guess only counts a change made a little before `since` as
// one made after it.
uint64_t granule_of(uint32_t stamped_ns) {
    if (stamped_ns == 0)
        return 2 * uint64_t(second_ns);
    uint32_t granule = 1;
    while (granule < second_ns / 10 && stamped_ns % (granule * 10) == 0)
        granule *= 10;
    return granule;
}

struct timespec granule_start(const struct timespec& since, uint64_t granule) {
    struct timespec start = since;
    if (granule >= second_ns) {
        const int64_t seconds = static_cast<int64_t>(granule / second_ns);
        start.tv_nsec = 0;
        start.tv_sec -= ((start.tv_sec % seconds) + seconds) % seconds;
    } else {
        start.tv_nsec -= start.tv_nsec % static_cast<long>(granule);
    }
    return start;
}

bool before(int64_t seconds, uint32_t nanoseconds, const struct timespec& t) {
    return seconds < t.tv_sec || (seconds == t.tv_sec && nanoseconds < static_cast<uint64_t>(t.tv_nsec));
}

} // namespace

boost::optional<path_step_t> path_step_t::of(const struct statx& st) {
    if ((st.stx_mask & statx_mask) != statx_mask || !(S_ISDIR(st.stx_mode) || S_ISLNK(st.stx_mode)))
        return boost::none;
    path_step_t step;
    step.device_ = makedev(st.stx_dev_major, st.stx_dev_minor);
    step.inode_ = static_cast<ino_t>(st.stx_ino);
    step.ctime_seconds_ = st.stx_ctime.tv_sec;
    step.ctime_nanoseconds_ = st.stx_ctime.tv_nsec;
    step.mode_ = st.stx_mode;
    step.owner_ = st.stx_uid;
    return step;
}

boost::optional<path_step_t> path_step_t::of(int fd) {
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, statx_mask, &st) != 0)
        return boost::none;
    return of(st);
}

struct timespec path_step_t::clock_now() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool path_step_t::others_may_move(const path_step_t& entry, uid_t person) const {
    const auto other = [person](uid_t owner) { return owner != 0 && owner != person; };
    // Write permission on the folder is what a rename of its entries
    // takes; the group's bits are also the cap of every ACL entry.
    const bool others_write = other(owner_) || (mode_ & (S_IWGRP | S_IWOTH)) != 0;
    if (!others_write)
        return false;
    // In a sticky folder only the entry's owner and the folder's may.
    return !(mode_ & S_ISVTX) || other(owner_) || other(entry.owner_);
}

bool path_step_t::changed_since(const path_step_t& now, const struct timespec& since, const path_step_t* in,
                                uid_t person) const {
    if (now.device_ != device_ || now.inode_ != inode_ || S_ISLNK(now.mode_) != S_ISLNK(mode_))
        return true;
    if (now.ctime_seconds_ == ctime_seconds_ && now.ctime_nanoseconds_ == ctime_nanoseconds_)
        return false;
    const uint64_t granule = std::min(granule_of(ctime_nanoseconds_), granule_of(now.ctime_nanoseconds_));
    if (before(now.ctime_seconds_, now.ctime_nanoseconds_, granule_start(since, granule)))
        return false;
    return in && in->others_may_move(now, person);
}
