#include "kavexdc/step_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

namespace {

// As many links as the kernel follows in one path.
const int max_links = 40;

typedef std::deque<std::string> names_t;

names_t names_of(const std::string& path) {
    names_t names;
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            names.emplace_back(path, at, end - at);
        at = end + 1;
    }
    return names;
}

// Hands a step to `step`; false, errno set, when it ends the walk.
bool take(const path_step_t& looked, const path_step_t* in, const step_sink_t& step) {
    if (step(looked, in))
        return true;
    errno = ESTALE;
    return false;
}

// Opens the folder a walk starts from, and hands it to `step`; `here` is
// then its look.
fileact::unique_fd_t first_step(bool root, const step_sink_t& step, boost::optional<path_step_t>& here) {
    fileact::unique_fd_t fd(::open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return fd;
    here = path_step_t::of(fd.get());
    if (!here)
        return fileact::unique_fd_t();
    // The working folder is an entry of the one above it, as anything a
    // name leads to.
    boost::optional<path_step_t> above;
    if (!root) {
        const fileact::unique_fd_t up(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        above = up.valid() ? path_step_t::of(up.get()) : boost::none;
        if (!above)
            return fileact::unique_fd_t();
    }
    if (!take(*here, above.get_ptr(), step))
        return fileact::unique_fd_t();
    return fd;
}

// The entry itself: a folder as a folder is opened, so that a file system
// mounted on demand there is mounted, and anything else (a link) as it is.
fileact::unique_fd_t open_name(int at, const std::string& name) {
    fileact::unique_fd_t fd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && errno == ENOTDIR)
        fd = fileact::unique_fd_t(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return fd;
}

bool read_link(int fd, std::string& target) {
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
    if (n < 0)
        return false;
    if (static_cast<size_t>(n) >= text.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (n == 0) {
        errno = ENOENT;
        return false;
    }
    target.assign(text.data(), static_cast<size_t>(n));
    return true;
}

// From the folder `at`, whose look is `here`.
fileact::unique_fd_t walk(fileact::unique_fd_t at, boost::optional<path_step_t> here, names_t names,
                          const step_sink_t& step) {
    int links = 0;
    while (at.valid() && !names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".")
            continue;
        fileact::unique_fd_t next = open_name(at.get(), name);
        if (!next.valid())
            return next;
        const boost::optional<path_step_t> looked = path_step_t::of(next.get());
        if (!looked) {
            errno = ENOTDIR;
            return fileact::unique_fd_t();
        }
        if (!take(*looked, name == ".." ? nullptr : here.get_ptr(), step))
            return fileact::unique_fd_t();
        if (!looked->is_link()) {
            at = std::move(next);
            here = looked;
            continue;
        }
        std::string target;
        if (++links > max_links) {
            errno = ELOOP;
            return fileact::unique_fd_t();
        }
        if (!read_link(next.get(), target))
            return fileact::unique_fd_t();
        names_t more = names_of(target);
        names.insert(names.begin(), more.begin(), more.end());
        if (target[0] == '/')
            at = first_step(true, step, here);
    }
    return at;
}

} // namespace

fileact::unique_fd_t walk_steps(const std::string& path, bool leave_last, const step_sink_t& step) {
    names_t names = names_of(path);
    if (leave_last && !names.empty())
        names.pop_back();
    boost::optional<path_step_t> here;
    fileact::unique_fd_t at = first_step(!path.empty() && path[0] == '/', step, here);
    return walk(std::move(at), here, std::move(names), step);
}

fileact::unique_fd_t walk_step(int from, const std::string& name, const step_sink_t& step) {
    fileact::unique_fd_t at(::fcntl(from, F_DUPFD_CLOEXEC, 0));
    const boost::optional<path_step_t> here = at.valid() ? path_step_t::of(at.get()) : boost::none;
    if (!here)
        return fileact::unique_fd_t();
    return walk(std::move(at), here, names_t(1, name), step);
}

std::string last_name(const std::string& path) {
    const names_t names = names_of(path);
    return names.empty() ? std::string() : names.back();
}
