/*
 * Keeps the file open by descriptor with its identity, change time and link count from one statx,
 * and later compares an fstat of that same descriptor with them. A failed open, statx or identity
 * leaves neither descriptor nor identity.
 */
#include "kavexdc/sent_file.h"

#include <fcntl.h>

sent_file_t::sent_file_t(const std::string& path) : fd_(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {
    struct statx st;
    if (!fd_.valid() ||
        ::statx(fd_.get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, fileact::file_identity_t::statx_mask, &st) != 0) {
        fd_.reset();
        return;
    }
    identity_ = fileact::file_identity_t::of(st);
    if (!identity_) {
        fd_.reset();
        return;
    }
    ctime_ = st.stx_ctime;
    links_ = st.stx_nlink;
}

bool sent_file_t::changed() const {
    if (!identity_)
        return false;
    struct stat st;
    // A file that cannot be asked any more is not known to be the one sent.
    if (::fstat(fd_.get(), &st) != 0)
        return true;
    // One moved field is enough: size and modification time against the identity, change time and
    // links against what the constructor kept.
    return static_cast<uint64_t>(st.st_size) != identity_->size || st.st_mtim.tv_sec != identity_->mtime_seconds ||
           st.st_mtim.tv_nsec != identity_->mtime_nanoseconds || st.st_ctim.tv_sec != ctime_.tv_sec ||
           st.st_ctim.tv_nsec != static_cast<long>(ctime_.tv_nsec) || st.st_nlink != links_;
}
