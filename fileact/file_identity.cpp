/*
 * Takes a file's identity from statx and compares identities at three strengths. Every look is one
 * statx call with AT_STATX_SYNC_AS_STAT and file_identity_t::statx_mask. identity_of turns the
 * answer into numbers, taking the birth time where the file system gave one and the time of the
 * last change of status where it gave none. of refuses everything but regular files, while
 * entry_of takes any kind of entry; both set errno to tell why they give none.
 */
#include "fileact/file_identity.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace fileact {

namespace {

bool look(int dir, const char* name, int flags, struct statx& st) {
    return ::statx(dir, name, flags | AT_STATX_SYNC_AS_STAT, file_identity_t::statx_mask, &st) == 0;
}

boost::optional<file_identity_t> of_statx(int dir, const char* name, int flags) {
    struct statx st;
    if (!look(dir, name, flags, st))
        return boost::none;
    return file_identity_t::of(st);
}

file_identity_t identity_of(const struct statx& st) {
    file_identity_t id;
    id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.inode = static_cast<ino_t>(st.stx_ino);
    id.size = st.stx_size;
    id.mtime_seconds = st.stx_mtime.tv_sec;
    id.mtime_nanoseconds = static_cast<long>(st.stx_mtime.tv_nsec);
    // stx_mask tells which fields the file system filled. Without STATX_BTIME, stx_btime is not
    // read; ctime is taken instead, and birth_kept records which one was used.
    id.birth_kept = (st.stx_mask & STATX_BTIME) != 0;
    const struct statx_timestamp& born = id.birth_kept ? st.stx_btime : st.stx_ctime;
    id.born_seconds = born.tv_sec;
    id.born_nanoseconds = static_cast<long>(born.tv_nsec);
    // Only the type bits are kept: S_IFREG for a regular file, S_IFLNK for a link looked at with
    // AT_SYMLINK_NOFOLLOW.
    id.kind = st.stx_mode & S_IFMT;
    return id;
}

boost::optional<file_identity_t> entry_of_statx(int dir, const char* name) {
    struct statx st;
    if (!look(dir, name, AT_SYMLINK_NOFOLLOW, st))
        return boost::none;
    // Without STATX_TYPE the kind cannot be told, so this gives none with EINVAL, as of does for
    // another kind.
    if (!(st.stx_mask & STATX_TYPE)) {
        errno = EINVAL;
        return boost::none;
    }
    return identity_of(st);
}

} // namespace

boost::optional<file_identity_t> file_identity_t::of(const struct statx& st) {
    if (!(st.stx_mask & STATX_TYPE) || !S_ISREG(st.stx_mode)) {
        errno = EINVAL;
        return boost::none;
    }
    return identity_of(st);
}

boost::optional<file_identity_t> file_identity_t::of(const std::string& path) {
    return of_statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

// An empty name with AT_EMPTY_PATH looks at fd itself.
boost::optional<file_identity_t> file_identity_t::of(int fd) { return of_statx(fd, "", AT_EMPTY_PATH); }

boost::optional<file_identity_t> file_identity_t::of(int dir, const std::string& name) {
    return of_statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW);
}

boost::optional<file_identity_t> file_identity_t::entry_of(const std::string& path) {
    return entry_of_statx(AT_FDCWD, path.c_str());
}

boost::optional<file_identity_t> file_identity_t::entry_of(int dir, const std::string& name) {
    return entry_of_statx(dir, name.c_str());
}

bool file_identity_t::same_file(const file_identity_t& other) const {
    return device == other.device && inode == other.inode && kind == other.kind;
}

bool file_identity_t::same_content(const file_identity_t& other) const {
    return same_file(other) && size == other.size && mtime_seconds == other.mtime_seconds &&
           mtime_nanoseconds == other.mtime_nanoseconds;
}

bool file_identity_t::kept_since(const file_identity_t& before) const {
    if (!same_content(before))
        return false;
    // Where `before` has no kept birth, its ctime stands in and is not compared, since a rename
    // moves it. Where it has one, this identity must have a kept birth too, and an equal one.
    return !before.birth_kept ||
           (birth_kept && born_seconds == before.born_seconds && born_nanoseconds == before.born_nanoseconds);
}

bool file_identity_t::operator==(const file_identity_t& other) const {
    // Unlike kept_since, compares the birth numbers whatever birth_kept says, so a ctime moved by
    // a rename makes two identities differ.
    return same_content(other) && born_seconds == other.born_seconds && born_nanoseconds == other.born_nanoseconds;
}

} // namespace fileact
