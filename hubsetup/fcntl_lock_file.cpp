#include "hubsetup/fcntl_lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errno_text.h"
#include "base/pid_file.h"
#include "hubsetup/hubsetup_log.h"

namespace hubsetup {

namespace {

// A file the dialog may lock and later remove: plain, not linked elsewhere,
// owned by root or by whoever runs the dialog.
bool trusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == 0 || st.st_uid == getuid());
}

} // namespace

fcntl_lock_file::fcntl_lock_file(const char* path) : path_(path) {
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        log_error(std::string("cannot open lock file ") + path + " - " + pel_utils::errno_text(errno) +
                  "; running without the lock");
        return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !trusted(st)) {
        log_error(std::string("lock file ") + path +
                  " is not a plain file of root or of this user; running without the lock");
        ::close(fd_);
        fd_ = -1;
        return;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    // Readable by the main program of any user, who only asks about the lock.
    ::fchmod(fd_, 0644);

    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    // Only a lock that was really taken is owned: a second dialog started
    // meanwhile runs without one and leaves the file to the first.
    owned_ = ::fcntl(fd_, F_SETLK, &l) == 0;
    if (!owned_)
        log_debug(std::string(path) + " is locked by another dialog");
}

fcntl_lock_file::~fcntl_lock_file() {
    if (fd_ < 0)
        return;
    if (owned_) {
        // Removed while still locked, and only if the name still means our
        // file: the main program never sees it free before it is gone.
        struct stat st;
        if (::lstat(path_, &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
            ::unlink(path_);
    }
    ::close(fd_);
}

bool file_fcntl_locked(const char* path) { return pel_utils::file_already_locked(path); }

} // namespace hubsetup
