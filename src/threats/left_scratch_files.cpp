#include "threats/left_scratch_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/folder_walk.h"
#include "fileact/unique_fd.h"
#include "log/pel_log.h"
#include "threats/action_record.h"
#include "threats/refused_folder.h"

namespace pel_actions {

const char* const scratch_prefix = "kavex-pel.";
const char* const moved_prefix = "kavex-pel-moved.";

int remove_left_scratch_files(const std::string& folder, const std::set<std::string>& kept) {
    fileact::unique_fd_t dir;
    try {
        // Listed through a descriptor of its own: the folder itself, never
        // one a link leads to.
        const fileact::unique_fd_t place = fileact::walk_to_folder(folder);
        dir = fileact::unique_fd_t(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } catch (const fileact::act_failure_t& e) {
        // Not made yet: nothing left in it. Anything else in its place (a
        // link too) is refused, and said.
        if (e.error() != ENOENT)
            tell_refused_folder(folder, e.error());
        return 0;
    }
    if (!dir.valid())
        return 0;
    DIR* list = ::fdopendir(::dup(dir.get()));
    if (!list)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(list)) {
        const bool scratch = is_scratch_name(e->d_name);
        const bool moved = is_moved_name(e->d_name);
        if ((!scratch && !moved) || kept.count(e->d_name))
            continue;
        struct stat st;
        if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(scratch ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) || st.st_uid != ::geteuid())
            continue;
        // A folder a move was cut off in goes only while empty: a file in it
        // is the person's.
        if (::unlinkat(dir.get(), e->d_name, scratch ? 0 : AT_REMOVEDIR) == 0) {
            ++removed;
            PEL_LOG(LOG_INFO, "removed " << folder << "/" << e->d_name << ", left by an earlier run");
        }
    }
    ::closedir(list);
    return removed;
}

} // namespace pel_actions
