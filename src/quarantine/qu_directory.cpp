#include "quarantine/qu_directory.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "base/fs_error.h"
#include "quarantine/qu_diagnostics.h"

namespace pel {

void make_quarantine_dir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        fs::throw_system_error(errno, dir);
    // Also for a folder made by an older start, or just now under a umask
    // that only took bits away. Opened without following a link, so that
    // only the folder itself is ever changed.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        const int err = errno;
        qu_alert(std::string(gettext("cannot perform 'chmod' for ")) + dir + " - " + pel_utils::errno_text(err));
    }
    close(fd);
}

} // namespace pel
