/*
 * Holds the program's own folders open as descriptors and makes each look, listing and write
 * relative to them. open_tmp walks to the temporary folder, after making its last name where
 * asked, and opens "." for listing. folder then descends one name at a time, refusing links and
 * other owners. Each failure returns an invalid object with errno set; folder_told and open_tmp
 * tell it through tell_refused_folder unless it is ENOENT. write_whole names a file only after it
 * is written and synced, and reach and told turn names into /proc paths through the open
 * descriptor and back.
 */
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
#include "fileact/act_failure.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/private_name.h"
#include "log/pel_log.h"
#include "threats/file_act_paths.h"
#include "threats/refused_folder.h"

namespace pel_actions {

own_folder_t::own_folder_t(fileact::unique_fd_t fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

own_folder_t own_folder_t::tmp() { return open_tmp(false, true); }

own_folder_t own_folder_t::made_tmp() { return open_tmp(true, false); }

// tmp tells a refusal but never makes the folder; made_tmp makes it but never tells.
own_folder_t own_folder_t::open_tmp(bool make, bool tell) {
    // The home resolved, the names below it walked as they are: a link at
    // ~/.kavex or at its "tmp" refuses the folder.
    const std::string path = reachable_tmp_dir();
    try {
        if (make) {
            const fileact::folder_entry_t place = fileact::walk_to_entry(path);
            // EEXIST is accepted here. Whatever is at the name is then judged by the walk that
            // follows.
            if (::mkdirat(place.folder.get(), place.name.c_str(), 0777) != 0 && errno != EEXIST)
                throw fileact::act_failure_t(fileact::act_step_t::walk, errno);
        }
        const fileact::unique_fd_t place = fileact::walk_to_folder(path);
        // Opened for listing too; the place alone serves only as a place.
        fileact::unique_fd_t fd(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.valid())
            return own_folder_t(std::move(fd), path);
        // errno is kept across the log so that the caller reads the openat error.
        const int error = errno;
        PEL_LOG(LOG_WARNING, path << ": " << pel_utils::errno_text(error));
        errno = error;
    } catch (const fileact::act_failure_t& e) {
        // Not made yet: nothing in it to look at.
        if (tell && e.error() != ENOENT)
            tell_refused_folder(path, e.error());
        // The walk's error reaches the caller through errno.
        errno = e.error();
    }
    return own_folder_t();
}

own_folder_t own_folder_t::folder(const std::string& name) const {
    // O_NOFOLLOW makes a link at the name fail. Every error but ENOENT becomes ENOTDIR.
    fileact::unique_fd_t fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT)
            errno = ENOTDIR;
        return own_folder_t();
    }
    struct stat st;
    // A folder owned by another user is refused like a link.
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) {
        errno = ENOTDIR;
        return own_folder_t();
    }
    return own_folder_t(std::move(fd), path_of(name));
}

own_folder_t own_folder_t::folder_told(const std::string& name) const {
    own_folder_t out = folder(name);
    if (!out.valid() && errno != ENOENT) {
        // Saved because the telling may change errno.
        const int error = errno;
        tell_refused_folder(path_of(name), error);
        errno = error;
    }
    return out;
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
    // A fresh descriptor, since fdopendir takes ownership of it and closedir closes it while fd_
    // stays open.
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

int own_folder_t::write_whole(const std::string& name, const std::string& text, bool replace) const {
    std::string written;
    fileact::unique_fd_t fd;
    try {
        // written receives the private name chosen in the folder.
        fd = fileact::create_private_file(fd_.get(), written);
    } catch (const fileact::act_failure_t& e) {
        return e.error();
    }
    int error = 0;
    try {
        fileact::write_all(fd.get(), text);
        fileact::sync_file(fd.get());
    } catch (const fileact::act_failure_t& e) {
        error = e.error();
    }
    if (error == 0 &&
        (replace ? ::renameat(fd_.get(), written.c_str(), fd_.get(), name.c_str())
                 : ::renameat2(fd_.get(), written.c_str(), fd_.get(), name.c_str(), RENAME_NOREPLACE)) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(fd_.get(), written.c_str(), 0);
        return error;
    }
    ::fsync(fd_.get());
    return 0;
}

std::string own_folder_t::reach(const std::string& name) const {
    // Usable only in this process and while fd_ is open. For example, fd 7 and "x" give
    // "/proc/self/fd/7/x".
    return "/proc/self/fd/" + std::to_string(fd_.get()) + "/" + name;
}

std::string own_folder_t::told(std::string text) const {
    const std::string through = reach("");
    const std::string own = path_ + "/";
    // The search resumes after the inserted path, so a replacement is never matched again.
    // "/proc/self/fd/7/x" becomes path_ + "/x".
    for (std::string::size_type at = text.find(through); at != std::string::npos;
         at = text.find(through, at + own.size()))
        text.replace(at, through.size(), own);
    return text;
}

} // namespace pel_actions
