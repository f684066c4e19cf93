#include "base/owned_lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pel_utils {

bool owned_lock_file(const struct stat& st, uid_t user) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == 0 || st.st_uid == user);
}

bool owned_file_locked(const std::string& path, uid_t user) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool locked = false;
    // Asked of the file that was opened, so that nothing can be swapped in
    // between the look at its owner and the look at its lock.
    if (::fstat(fd, &st) == 0 && owned_lock_file(st, user)) {
        struct flock l;
        std::memset(&l, 0, sizeof l);
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        // Only another process's write lock conflicts with a read lock.
        locked = ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    }
    ::close(fd);
    return locked;
}

bool root_lock_place_taken(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    struct stat st;
    bool taken = true;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        struct flock l;
        std::memset(&l, 0, sizeof l);
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // Asked as for a write lock: a read lock of anyone's shows too.
        taken = ::fcntl(fd, F_GETLK, &l) != 0 || l.l_type != F_UNLCK;
    }
    ::close(fd);
    return taken;
}

} // namespace pel_utils
