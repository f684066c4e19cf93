/*
 * Makes a nameless file in a folder with O_TMPFILE and later gives it a name through linkat, with
 * a second way where /proc is absent.
 */
#include "fileact/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"

namespace fileact {

unique_fd_t create_unnamed(int folder) {
    unique_fd_t fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.valid())
        return fd;
    // Kernels and file systems without it answer one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
        return unique_fd_t();
    throw act_failure_t(act_step_t::create, errno);
}

void link_unnamed(int fd, int folder, const std::string& name) {
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, own.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    const int error = errno;
    // EEXIST from the first call already means the name is taken; other errors try the descriptor
    // form, and a failure there is reported with the first call's errno.
    if (error == EEXIST || ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) != 0)
        throw act_failure_t(error == EEXIST ? act_step_t::interfered : act_step_t::create, error);
}

} // namespace fileact
