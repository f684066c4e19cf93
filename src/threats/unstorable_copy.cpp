/*
 * Uses lstat and stat to find whether the file belongs to another user and lies off the
 * Quarantine's file system.
 */
#include "threats/unstorable_copy.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/values.h"

namespace pel_actions {

boost::optional<std::string> why_unstorable(const std::string& path) {
    struct stat file, store;
    // An empty path, a failed lookup, the caller's own file or a shared device all give none.
    if (path.empty() || ::lstat(path.c_str(), &file) != 0 || file.st_uid == ::geteuid() ||
        ::stat(pel::values::quarantine().c_str(), &store) != 0 || store.st_dev == file.st_dev)
        return boost::none;
    return std::string(
        gettext("it is another user's file, which you cannot read, and the Quarantine is on another file system"));
}

} // namespace pel_actions
