#include "threats/own_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "base/errno_text.h"
#include "fileact/folder_walk.h"
#include "log/pel_log.h"
#include "threats/file_act_paths.h"

namespace pel_actions {

own_folder_t::own_folder_t(fileact::unique_fd_t fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

own_folder_t own_folder_t::tmp() {
    const std::string path = reachable_tmp_dir();
    try {
        const fileact::unique_fd_t place = fileact::walk_to_folder(path);
        // Opened for listing too; the place alone serves only as a place.
        fileact::unique_fd_t fd(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.valid())
            return own_folder_t(std::move(fd), path);
        PEL_LOG(LOG_WARNING, path << ": " << pel_utils::errno_text(errno));
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, path << ": " << e.what());
    }
    return own_folder_t();
}

own_folder_t own_folder_t::folder(const std::string& name) const {
    fileact::unique_fd_t fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT)
            errno = ENOTDIR;
        return own_folder_t();
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) {
        errno = ENOTDIR;
        return own_folder_t();
    }
    return own_folder_t(std::move(fd), path_of(name));
}

int own_folder_t::look_at_file(const std::string& name) const {
    struct stat st;
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // Another user's file only as root's program leaves one in the person's
    // folder: of one name, that nobody but its owner may read or run.
    const bool roots_copy = (st.st_mode & 07177) == 0 && st.st_nlink == 1;
    return st.st_uid == ::geteuid() || roots_copy ? 0 : EPERM;
}

std::vector<std::string> own_folder_t::names() const {
    std::vector<std::string> out;
    const int listed = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return out;
    DIR* list = ::fdopendir(listed);
    if (!list) {
        ::close(listed);
        return out;
    }
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            out.push_back(name);
    }
    ::closedir(list);
    return out;
}

std::string own_folder_t::reach(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(fd_.get()) + "/" + name;
}

std::string own_folder_t::told(std::string text) const {
    const std::string through = reach("");
    const std::string own = path_ + "/";
    for (std::string::size_type at = text.find(through); at != std::string::npos;
         at = text.find(through, at + own.size()))
        text.replace(at, through.size(), own);
    return text;
}

} // namespace pel_actions
