/*
 * Checks that a folder's entry is still the judged file, by its whole identity, before an action
 * touches it. open_judged also opens the file for reading and does the same check again on the
 * opened descriptor. Any difference throws act_failure_t with step changed.
 */
#include "fileact/judged_entry.h"

#include <fcntl.h>

#include <cerrno>

#include "fileact/act_failure.h"

namespace fileact {

namespace {

void compare(const boost::optional<file_identity_t>& now, const file_identity_t& judged) {
    // No identity at all, as for an entry of another kind, also counts as changed.
    if (!now || *now != judged)
        throw act_failure_t(act_step_t::changed, 0);
}

} // namespace

bool entry_is(int folder, const std::string& name, const file_identity_t& id) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == id.device &&
           st.st_ino == id.inode;
}

void check_judged(int folder, const std::string& name, const file_identity_t& judged) {
    const boost::optional<file_identity_t> now = file_identity_t::of(folder, name);
    // EINVAL means the entry is no regular file, and compare then reports it as changed. Any other
    // error, ENOENT among them, is an open failure.
    if (!now && errno != EINVAL)
        throw act_failure_t(act_step_t::open, errno);
    compare(now, judged);
}

unique_fd_t open_judged(int folder, const std::string& name, const file_identity_t& judged, struct stat& status) {
    check_judged(folder, name, judged);
    // Never blocks on a fifo put in its place meanwhile.
    unique_fd_t fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        // ELOOP from O_NOFOLLOW means a link now stands at the name, so it counts as changed.
        if (errno == ELOOP)
            throw act_failure_t(act_step_t::changed, 0);
        throw act_failure_t(act_step_t::open, errno);
    }
    if (::fstat(fd.get(), &status) != 0)
        throw act_failure_t(act_step_t::open, errno);
    // Compared again on the descriptor itself, since the entry may have been replaced between the
    // look and the open.
    compare(file_identity_t::of(fd.get()), judged);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // O_NONBLOCK is dropped so that later reads block as usual. A failing F_GETFL leaves the flags
    // as they are.
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace fileact
