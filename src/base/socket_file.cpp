/*
 * Remembers the device and inode of the socket found at a path when constructed; removal unlinks
 * the path only if that same socket is still there.
 */
#include "base/socket_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pel {

socket_file_t::socket_file_t(const std::string& path) : path_(path) {
    struct stat st;
    // lstat, not stat: a symlink placed at the path is never taken for the socket.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        noted_ = true;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
}

void socket_file_t::remove() const {
    struct stat st;
    if (noted_ && ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
}

} // namespace pel
