#include "hubsetup/fcntl_lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errno_text.h"
#include "base/owned_lock_file.h"
#include "base/pid_file.h"
#include "hubsetup/hubsetup_log.h"

namespace hubsetup {

namespace {

// Readable by the main program of any user, who only asks about the lock.
const mode_t lock_mode = 0644;

bool write_lock(int fd) {
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &l) == 0;
}

// Another process holds a write lock on the file: only who may write it can,
// and of a file of this run's own that is a dialog. A read lock needs no
// more than reading, which everyone may.
bool write_locked_by_other(int fd) {
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type == F_WRLCK;
}

// A file this run may lock where it lies: plain, with no other name, its
// own (root's for the dialog the main program starts), and one nobody else
// may write, or may have opened for writing before: what the dialog leaves
// in it is read as the dialog's word.
bool own(const struct stat& st) {
    return pel_utils::owned_lock_file(st, geteuid()) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

fcntl_lock_file::fcntl_lock_file(const char* path) : path_(path) {
    const outcome_t outcome = take_in_place();
    if (outcome == taken)
        return;
    // A second dialog runs beside the first without the lock, and leaves the
    // file to it.
    if (outcome == held || (outcome == not_own && pel_utils::owned_file_locked(path, geteuid()))) {
        other_dialog_ = true;
        log_debug(std::string(path) + " is locked by another dialog");
        return;
    }
    // Something that does not stand for a dialog lies there (another user's
    // file, a link, a FIFO, a directory, a file of this run's own that
    // somebody keeps read-locked): the main program would read it as the
    // dialog, or not see the dialog at all. A file of this run's own takes
    // its place in one step, so that nobody can slip anything in between.
    replace();
}

fcntl_lock_file::outcome_t fcntl_lock_file::take_in_place() {
    const int fd = ::open(path_, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, lock_mode);
    if (fd < 0)
        return not_own;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !own(st)) {
        ::close(fd);
        return not_own;
    }
    ::fchmod(fd, lock_mode);
    if (!write_lock(fd)) {
        const outcome_t outcome = write_locked_by_other(fd) ? held : blocked;
        ::close(fd);
        return outcome;
    }
    hold(fd);
    return taken;
}

void fcntl_lock_file::replace() {
    std::string temp = std::string(path_) + ".XXXXXX";
    const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        fail("cannot make a lock file beside " + std::string(path_), errno);
        return;
    }
    // Locked before it takes the name: the main program never sees it free,
    // and nobody can lock it first.
    if (::fchmod(fd, lock_mode) != 0 || !write_lock(fd) || !swap_in(temp)) {
        const int err = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        fail("cannot put a lock file in the place of " + std::string(path_), err);
        return;
    }
    log_error("replaced " + std::string(path_) + ", which was no free plain file of this user's");
    hold(fd);
}

bool fcntl_lock_file::swap_in(const std::string& temp) {
    // Another user may put something at the path between the steps: a few
    // tries, each of one step.
    for (int tries = 0; tries < 3; ++tries) {
        // Whatever lies at the path, a directory too, changes places with
        // the new file at once.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path_, RENAME_EXCHANGE) == 0) {
            set_aside(temp);
            return true;
        }
        if (errno != ENOENT)
            break;
        // Nothing lies there.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path_, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    // A file system that cannot swap names: the name is taken over, which
    // a directory does not give up.
    if (errno == EINVAL || errno == ENOSYS)
        return ::rename(temp.c_str(), path_) == 0;
    return false;
}

void fcntl_lock_file::set_aside(const std::string& temp) {
    struct stat st;
    if (::lstat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Never removed, nor looked into: it may hold another user's files.
        log_error("moved the directory that lay at " + std::string(path_) + " to " + temp);
        return;
    }
    // Only this name goes: a link is not followed, a file with another
    // name keeps it.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        log_error("cannot remove " + temp + ", which lay at " + std::string(path_) + " - " +
                  pel_utils::errno_text(err));
    }
}

void fcntl_lock_file::fail(const std::string& what, int err) {
    failure_ = what + " - " + pel_utils::errno_text(err);
    log_error(failure_ + "; running without the lock");
}

void fcntl_lock_file::hold(int fd) {
    fd_ = fd;
    owned_ = true;
}

bool fcntl_lock_file::write(const std::string& text) {
    if (fd_ < 0)
        return false;
    // Written over what was there, then cut to its length: the program reads
    // the file only once the lock is free, never half-way.
    const ssize_t n = ::pwrite(fd_, text.data(), text.size(), 0);
    if (n != static_cast<ssize_t>(text.size()) || ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) {
        const int err = n < 0 || n == static_cast<ssize_t>(text.size()) ? errno : ENOSPC;
        log_error("cannot write " + std::string(path_) + " - " + pel_utils::errno_text(err));
        return false;
    }
    return true;
}

// The file stays, with what was last written into it: the program that
// started the dialog reads it once the lock is free.
fcntl_lock_file::~fcntl_lock_file() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool file_fcntl_locked(const char* path) { return pel_utils::file_already_locked(path); }

} // namespace hubsetup
