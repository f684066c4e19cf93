// The walk of a scan: the paths it was given, each directory's files before
// its subdirectories, into the queue of files to scan, each with the walk's
// look at it and at the folders its path goes through (a chain shared by
// the files of a folder and extended for its subfolders).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "fileact/file_identity.h"
#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_scanner.h"
#include "kavexdc/sent_look.h"
#include "kavexdc/step_walk.h"
#include "kavexdc/walked_file.h"

namespace {

std::string append_path(const std::string& dir, const char* name) {
    try {
        if (!*name)
            return dir;
        std::string path;
        path.reserve(dir.size() + 1 + std::strlen(name));
        path = dir;
        if (path.empty() || path.back() != '/')
            path += '/';
        return path += name;
    } catch (const std::exception& e) {
        log_t& log = current_logger();
        if (log.verbosity() <= log_t::warning)
            log.log(log_t::warning, std::string("error while appending path: ") + e.what());
        return dir;
    }
}

bool left_out(const std::string& path, const kavexd_settings_t& settings) {
    return settings.is_excluded(path) || (settings.is_remote(path) && !settings.is_selected_remote(path));
}

const char* const permission_denied = " - scanning of this object is aborted (Permission denied)";

// Looks at the entry `name` of the folder `dir` itself, a link not followed:
// what a file is sent with. False when that tells nothing of what lies
// behind the name, a link or an entry that could not be looked at.
bool look_at(int dir, const char* name, struct statx& st) {
    const unsigned int needed = STATX_TYPE | STATX_SIZE;
    if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, fileact::file_identity_t::statx_mask, &st) != 0)
        return false;
    return (st.stx_mask & needed) == needed && !S_ISLNK(st.stx_mode);
}

// The folders of `path` as the daemon will go through them, looked at one
// after the other; with `to_folder`, the folders that hold its last name.
// `at` is then the last of them, open with O_PATH.
folder_chain_t look_along(const std::string& path, bool to_folder, fileact::unique_fd_t& at) {
    folder_chain_t chain;
    at = walk_steps(path, to_folder, [&](const path_step_t& step, const path_step_t*) {
        chain = chain.below(step);
        return true;
    });
    return at.valid() ? chain : folder_chain_t();
}

folder_chain_t folders_of(const std::string& path) {
    fileact::unique_fd_t folder;
    return look_along(path, true, folder);
}

} // namespace

void kavexd_scanner_t::process_path(const std::string& path, const kavexd_settings_t& settings,
                                    kavexd_scanner_stats_t& stats) {
    if (left_out(path, settings))
        return;
    struct statx look;
    if (look_at(AT_FDCWD, path.c_str(), look)) {
        if (!S_ISDIR(look.stx_mode)) {
            process_file(path, look.stx_size, walked_file_t(sent_look_t(look), folders_of(path)), settings, stats);
            return;
        }
    } else {
        // A link given to the scan is followed; what it leads to is sent
        // without an identity, as is a path that cannot be looked at.
        struct stat st;
        const bool known = ::stat(path.c_str(), &st) == 0;
        if (!known || !S_ISDIR(st.st_mode)) {
            process_file(path, known ? static_cast<uint64_t>(st.st_size) : 0,
                         walked_file_t(sent_look_t(), folders_of(path)), settings, stats);
            return;
        }
    }
    if (given_up()) {
        list_unscanned(path.empty() || path.back() != '/' ? path + "/" : path);
        return;
    }
    // The folder listed is the one the walk of its path came to, the
    // folders above it looked at on the way, once for all that lies below.
    fileact::unique_fd_t at;
    const folder_chain_t folders = look_along(path, false, at);
    const int fd = at.valid() ? ::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const int err = errno;
    at.reset();
    errno = err;
    walk_directory(path, fd, folders, settings, stats);
}

// Walks a directory opened as fd (or whose opening failed, fd -1 and errno
// set): first every file of it, then its subdirectories, depth first.
void kavexd_scanner_t::walk_directory(const std::string& path, int fd, const folder_chain_t& folders,
                                      const kavexd_settings_t& settings, kavexd_scanner_stats_t& stats) {
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (err == EACCES) {
            const std::string shown = path + "/";
            on_permission_denied(daemon_result_t(shown, 1, std::vector<std::string>(1, shown + permission_denied),
                                                 std::vector<std::string>(), std::string()));
        }
        return;
    }
    // The directory stays open across interruption points and waits for
    // room in the queue; close it whatever happens.
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, &::closedir);
    fd = ::dirfd(dir);

    // Entries are looked at relative to the open directory. One look at a
    // file gives its type, its size, which the progress figures need once
    // it is scanned, and the identity it is sent with; only behind a link
    // does a second one find its type and size, and it has no identity.
    // Directories are told by the entry type where the file system gives
    // one.
    while (dirent* e = ::readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        struct statx look;
        if (look_at(fd, e->d_name, look)) {
            if (S_ISREG(look.stx_mode))
                process_file(append_path(path, e->d_name), look.stx_size, walked_file_t(sent_look_t(look), folders),
                             settings, stats);
            continue;
        }
        struct stat st;
        const bool known = ::fstatat(fd, e->d_name, &st, 0) == 0;
        if (known ? !S_ISREG(st.st_mode) : e->d_type != DT_REG)
            continue;
        // A file that vanished since the directory was read is still queued,
        // with size 0; the daemon will say what became of it.
        process_file(append_path(path, e->d_name), known ? static_cast<uint64_t>(st.st_size) : 0,
                     walked_file_t(sent_look_t(), folders), settings, stats);
    }
    ::rewinddir(dir);
    const int follow = settings.follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    while (dirent* e = ::readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && !(e->d_type == DT_LNK && settings.follow_links))
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, follow) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const std::string child = append_path(path, e->d_name);
        check_pause();
        if (left_out(child, settings))
            continue;
        // Once the daemon is given up, a folder not walked yet is listed as
        // such rather than walked file by file for nothing.
        if (given_up()) {
            list_unscanned(child + "/");
            continue;
        }
        // Without follow_links a link is never a directory, even one swapped
        // in since the test above. The folder is looked at as it is opened,
        // before its files are; a link followed, and what it leads to, as
        // the daemon will follow it.
        folder_chain_t below;
        int sub = -1;
        if (!settings.follow_links) {
            sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            const boost::optional<path_step_t> step = sub >= 0 ? path_step_t::of(sub) : boost::none;
            if (step && folders)
                below = folders.below(*step);
        } else {
            below = folders;
            const fileact::unique_fd_t at = walk_step(fd, e->d_name, [&](const path_step_t& step, const path_step_t*) {
                below = below.below(step);
                return true;
            });
            sub = at.valid() ? ::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            if (!at.valid() || !folders)
                below = folder_chain_t();
        }
        walk_directory(child, sub, below, settings, stats);
    }
}

void kavexd_scanner_t::process_file(std::string path, uint64_t size, const walked_file_t& walked,
                                    const kavexd_settings_t& settings, kavexd_scanner_stats_t& stats) {
    if (settings.is_excluded(path))
        return;
    if (settings.max_file_size != 0 && size > settings.max_file_size)
        return;
    if (settings.is_remote(path) && !settings.is_selected_remote(path))
        return;
    boost::this_thread::interruption_point();
    bool wake = false;
    bool unscanned = false;
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        // A full queue holds the walk until the scanning threads have taken
        // half of it. The wait is an interruption point: a stop ends it.
        while (queue_.size() >= queue_bound_ && live_scanners_ > 0 && !abandoned_) {
            walk_waits_ = true;
            room_.wait(lock);
        }
        walk_waits_ = false;
        if (abandoned_) {
            unscanned = true;
        } else {
            stats.inc_total();
            // Without scanning threads, the scan is being stopped: the walk
            // ends at its next interruption point.
            if (live_scanners_ > 0)
                queue_.push_back(queued_file_t{std::move(path), size, walked, false});
            wake = idle_scanners_ > 0;
        }
    }
    if (unscanned)
        list_unscanned(path);
    if (wake)
        files_.notify_one();
}
