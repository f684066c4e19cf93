/*
 * Reaches a path's folder from "/" by opening each name in turn relative to the folder before it,
 * with O_NOFOLLOW and O_DIRECTORY. A link or a non-folder anywhere on the way stops the walk with
 * act_failure_t. Every descriptor on the way is opened with O_PATH.
 */
#include "fileact/folder_walk.h"

#include <fcntl.h>

#include <cerrno>

#include "fileact/act_failure.h"

namespace fileact {

namespace {

[[noreturn]] void refuse(int error) { throw act_failure_t(act_step_t::walk, error); }

bool acceptable_name(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// Opens each name of `names` below "/" in turn.
unique_fd_t open_below_root(const std::string& path, std::string::size_type end) {
    unique_fd_t at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid())
        refuse(errno);
    std::string::size_type start = 1;
    // Walks path[1, end). For "/a/b/c", end is 4 (the last slash), and the names opened are "a"
    // then "b". For "/c", end is 0 and "/" itself is returned.
    while (start < end) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos || slash > end)
            slash = end;
        const std::string name = path.substr(start, slash - start);
        // A doubled slash makes an empty name and is refused, as are "." and "..".
        if (!acceptable_name(name))
            refuse(EINVAL);
        unique_fd_t next(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            refuse(errno);
        at = std::move(next);
        start = slash + 1;
    }
    return at;
}

} // namespace

folder_entry_t walk_to_entry(const std::string& path) {
    if (path.empty() || path[0] != '/')
        refuse(EINVAL);
    const std::string::size_type last = path.rfind('/');
    folder_entry_t entry;
    // A path that ends in "/" gives an empty name here and is refused.
    entry.name = path.substr(last + 1);
    if (!acceptable_name(entry.name))
        refuse(EINVAL);
    entry.folder = open_below_root(path, last);
    return entry;
}

unique_fd_t walk_to_folder(const std::string& path) {
    if (path.empty() || path[0] != '/')
        refuse(EINVAL);
    std::string::size_type end = path.size();
    // "/a/b/" names the folder b as "/a/b" does.
    while (end > 1 && path[end - 1] == '/')
        --end;
    // For "/" and "//", end comes down to 1 and the root itself is returned.
    return open_below_root(path, end);
}

} // namespace fileact
