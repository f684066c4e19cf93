/*
 * Scans one folder for temporary files that a cut-short store left behind, and removes those of
 * this user. Every lookup, stat and unlink goes through the one descriptor opened at the start.
 */
#include "base/left_asides.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_aside.h"
#include "log/pel_log.h"

namespace pel_utils {

namespace {

// True when `name` is the temporary name of any entry in `names`. An empty `names` matches
// nothing.
bool left_by_a_store(const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& file : names)
        if (is_aside_name(name, file))
            return true;
    return false;
}

} // namespace

std::vector<std::string> remove_left_asides(const std::string& dir, const std::vector<std::string>& names) {
    std::vector<std::string> removed;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Missing is nothing to clean; a link in its place is not followed.
        if (errno != ENOENT)
            PEL_LOG(LOG_INFO, "left temporary files not looked for in " << dir << " - " << std::strerror(errno));
        return removed;
    }
    // On success fdopendir owns fd, and closedir releases it. Only when fdopendir fails is fd
    // closed by hand.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return removed;
    }
    const uid_t me = ::geteuid();
    // Entries are stat-ed and unlinked relative to fd, so if the path is replaced during the scan,
    // the folder that was opened is still the one that is worked on.
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!left_by_a_store(name, names))
            continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link that bears a temporary name count as a non-regular
        // file, so it is skipped. Files owned by other users are skipped too.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (::unlinkat(fd, name.c_str(), 0) == 0) {
            PEL_LOG(LOG_INFO, "removed " << dir << "/" << name << ", left by a store that was cut short");
            removed.push_back(name);
        } else {
            PEL_LOG(LOG_WARNING, "cannot remove " << dir << "/" << name << " - " << std::strerror(errno));
        }
    }
    ::closedir(folder);
    return removed;
}

} // namespace pel_utils
