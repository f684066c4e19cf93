/*
 * Takes its baseline from a statx the caller already made, and later compares it with a fresh
 * statx of a path or of a folder's entry, no link followed.
 */
#include "kavexdc/sent_look.h"

#include <fcntl.h>

sent_look_t::sent_look_t(const struct statx& st) : identity_(fileact::file_identity_t::of(st)) {
    if (!identity_)
        return;
    ctime_seconds_ = st.stx_ctime.tv_sec;
    ctime_nanoseconds_ = st.stx_ctime.tv_nsec;
    links_ = st.stx_nlink;
}

bool sent_look_t::changed_at(const std::string& path) const { return changed_at(AT_FDCWD, path); }

bool sent_look_t::changed_at(int dir, const std::string& name) const {
    if (!identity_)
        return false;
    struct statx st;
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, fileact::file_identity_t::statx_mask,
                &st) != 0)
        return true;
    // The fresh look goes through the same constructor, so a non-regular file now found there has
    // no identity and counts as changed.
    const sent_look_t now(st);
    return !now.identity_ || *now.identity_ != *identity_ || now.ctime_seconds_ != ctime_seconds_ ||
           now.ctime_nanoseconds_ != ctime_nanoseconds_ || now.links_ != links_;
}
