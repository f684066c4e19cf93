/*
 * Tries a non-blocking shared lock on the report; a refusal means its writer still holds it.
 */
#include "fileact/report_writer.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "fileact/unique_fd.h"

namespace fileact {

bool report_writer_running(const std::string& path) {
    const unique_fd_t fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return false;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0)
        return false;
    // Other errors count as not running.
    return errno == EWOULDBLOCK;
}

} // namespace fileact
