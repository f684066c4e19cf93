#include "base/pid_file.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errno_text.h"
#include "base/pel_error.h"
#include "log/pel_log.h"

namespace pel_utils {

namespace {

struct flock whole_file(short type) {
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0; // to the end, including any growth
    l.l_pid = getpid();
    return l;
}

// The lock's errno when another process holds it; 0 once this process holds
// it and has written its pid.
int take_pid_file(const std::string& path) {
    // Not truncated here: the file may belong to a running instance.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw pel::pel_error_t("", gettext("cannot open pid-file for writing ") + path, errno);

    // The lock is the single-instance test: only its holder may write.
    struct flock l = whole_file(F_WRLCK);
    if (fcntl(fd, F_SETLK, &l) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
            return err;
        throw pel::pel_error_t("", gettext("cannot lock pid-file ") + path, err);
    }

    const std::string text = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // The lock still keeps a second instance out; only the recorded pid is missing.
        PEL_LOG(LOG_WARNING, "cannot write pid-file " << path << " - " << errno_text(errno));
    }
    // The descriptor stays open until the process ends: closing it would
    // release the lock.
    PEL_LOG(LOG_INFO, path << " locked");
    return 0;
}

} // namespace

bool lock_pid_file(const std::string& path) { return take_pid_file(path) == 0; }

void create_pid_file(const std::string& path) {
    if (const int err = take_pid_file(path))
        throw pel::pel_error_t("", gettext("cannot lock pid-file ") + path, err);
}

namespace {

// Asks who holds a lock that conflicts with a read lock, which only another
// process's write lock does. False when nobody does or path cannot be opened.
// The files asked about lie where others may plant things (the dialog's lock
// in /tmp): a FIFO would block the open, a link lead elsewhere; neither is
// followed, and anything but a plain file counts as unlocked.
bool probe_write_lock(int fd, struct flock& l) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    l = whole_file(F_RDLCK);
    return fcntl(fd, F_GETLK, &l) == 0 && (l.l_type == F_RDLCK || l.l_type == F_WRLCK);
}

bool probe_write_lock(const std::string& path, struct flock& l) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = probe_write_lock(fd, l);
    ::close(fd);
    return locked;
}

} // namespace

bool file_already_locked(const std::string& path) {
    struct flock l;
    return probe_write_lock(path, l);
}

pid_t file_lock_holder(const std::string& path) {
    struct flock l;
    return probe_write_lock(path, l) ? l.l_pid : 0;
}

pid_t file_lock_holder(int fd) {
    struct flock l;
    return probe_write_lock(fd, l) ? l.l_pid : 0;
}

} // namespace pel_utils
