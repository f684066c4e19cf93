#include "fileact/move_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/copy_entry.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/remove_entry.h"
#include "fileact/step_hook.h"

namespace fileact {

namespace {

file_identity_t copy_then_remove(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                                 const std::string& to_name) {
    copy_options_t options;
    options.keep_attributes = true;
    const file_identity_t copy = copy_judged(folder, name, judged, to_folder, to_name, options);
    try {
        remove_judged(folder, name, judged);
    } catch (...) {
        if (entry_is(to_folder, to_name, copy))
            ::unlinkat(to_folder, to_name.c_str(), 0);
        throw;
    }
    return copy;
}

} // namespace

file_identity_t move_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name) {
    const folder_entry_t entry = walk_to_entry(path);
    const unique_fd_t to = walk_to_folder(to_folder);
    const int from = entry.folder.get();
    check_judged(from, entry.name, judged, false);
    if (::renameat2(from, entry.name.c_str(), to.get(), to_name.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EXDEV)
            return copy_then_remove(from, entry.name, judged, to.get(), to_name);
        if (error != EINVAL && error != ENOSYS)
            throw act_failure_t(act_step_t::rename, error);
        // A file system that cannot rename without replacing: the new name
        // is ours, looked at right before.
        struct stat st;
        if (::fstatat(to.get(), to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            throw act_failure_t(act_step_t::rename, EEXIST);
        if (::renameat(from, entry.name.c_str(), to.get(), to_name.c_str()) != 0)
            throw act_failure_t(act_step_t::rename, errno);
    }
    step_reached("moved");
    const boost::optional<file_identity_t> arrived = file_identity_t::of(to.get(), to_name);
    if (!arrived || !arrived->same_file(judged)) {
        ::renameat2(to.get(), to_name.c_str(), from, entry.name.c_str(), RENAME_NOREPLACE);
        throw act_failure_t(act_step_t::changed, 0);
    }
    return *arrived;
}

} // namespace fileact
