#include "fileact/move_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/copy_entry.h"
#include "fileact/file_attributes.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/remove_entry.h"
#include "fileact/unique_fd.h"
#include "fileact/step_hook.h"

namespace fileact {

namespace {

bool has_other_names(int fd) {
    struct stat st;
    return ::fstat(fd, &st) != 0 || st.st_nlink > 1;
}

bool entry_has_other_names(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_nlink > 1;
}

// Gives the file that arrived at `name` of `folder` its new owner and mode,
// opened there without following a link and only while it is `arrived`.
void hand_over(int folder, const std::string& name, const file_identity_t& arrived, const moved_owner_t& to) {
    const unique_fd_t fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ELOOP)
            throw act_failure_t(act_step_t::changed, 0);
        throw act_failure_t(act_step_t::open, errno);
    }
    const boost::optional<file_identity_t> now = file_identity_t::of(fd.get());
    if (!now || !now->same_file(arrived))
        throw act_failure_t(act_step_t::changed, 0);
    // A name given to the file since it was looked at: its owner and mode
    // are those of that name too, and stay.
    if (has_other_names(fd.get()))
        throw act_failure_t(act_step_t::changed, 0);
    if (::fchown(fd.get(), to.uid, to.gid) != 0)
        throw act_failure_t(act_step_t::owner, errno);
    // After the owner, which takes set-user-ID bits away.
    if (::fchmod(fd.get(), to.mode) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    drop_privileges(fd.get());
}

// The copy is named only once whole, and already has its new owner then;
// the original goes once the copy has its name.
file_identity_t copy_then_remove(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                                 const std::string& to_name, const move_options_t& move, const act_names_t& names) {
    copy_options_t options;
    options.keep_attributes = move.keep_xattrs;
    options.keep_times = true;
    options.give_to = move.give_to;
    options.keep_acl = move.keep_acl;
    options.digest = move.digest;
    options.handle = move.handle;
    const file_identity_t copy = copy_judged(folder, name, judged, to_folder, to_name, options, names);
    try {
        remove_judged(folder, name, judged, names);
    } catch (...) {
        // Our copy, and nothing made at its inode number since: its
        // descriptor is closed.
        const boost::optional<file_identity_t> there = file_identity_t::of(to_folder, to_name);
        if (there && there->kept_since(copy))
            ::unlinkat(to_folder, to_name.c_str(), 0);
        throw;
    }
    return copy;
}

} // namespace

file_identity_t move_entry(const std::string& path, const file_identity_t& judged, int to, const std::string& to_name,
                           const boost::optional<moved_owner_t>& give_to, const act_names_t& names) {
    move_options_t options;
    options.give_to = give_to;
    return move_entry(path, judged, to, to_name, options, names);
}

file_identity_t move_entry(const std::string& path, const file_identity_t& judged, int to, const std::string& to_name,
                           const move_options_t& options, const act_names_t& names) {
    const boost::optional<moved_owner_t>& give_to = options.give_to;
    const folder_entry_t entry = walk_to_entry(path);
    const int from = entry.folder.get();
    check_judged(from, entry.name, judged);
    // A file that becomes someone else's on its way (root hands what it
    // moves to the person) and has other names stays as it is, and its
    // owner's at those names: a copy of it goes, and only the judged name.
    if (options.copy || (give_to && entry_has_other_names(from, entry.name)))
        return copy_then_remove(from, entry.name, judged, to, to_name, options, names);
    if (::renameat2(from, entry.name.c_str(), to, to_name.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EXDEV)
            return copy_then_remove(from, entry.name, judged, to, to_name, options, names);
        if (error != EINVAL && error != ENOSYS)
            throw act_failure_t(act_step_t::rename, error);
        // A file system that cannot rename without replacing: the new name
        // is ours, looked at right before.
        struct stat st;
        if (::fstatat(to, to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            throw act_failure_t(act_step_t::rename, EEXIST);
        if (::renameat(from, entry.name.c_str(), to, to_name.c_str()) != 0)
            throw act_failure_t(act_step_t::rename, errno);
    }
    step_reached("moved");
    const boost::optional<file_identity_t> arrived = file_identity_t::of(to, to_name);
    if (!arrived || !arrived->same_file(judged)) {
        ::renameat2(to, to_name.c_str(), from, entry.name.c_str(), RENAME_NOREPLACE);
        throw act_failure_t(act_step_t::changed, 0);
    }
    if (give_to) {
        try {
            hand_over(to, to_name, *arrived, *give_to);
        } catch (...) {
            // Back at its path, as it was: only the judged file goes back.
            if (entry_is(to, to_name, judged))
                ::renameat2(to, to_name.c_str(), from, entry.name.c_str(), RENAME_NOREPLACE);
            throw;
        }
    }
    return *arrived;
}

file_identity_t move_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name, const act_names_t& names) {
    const unique_fd_t to = walk_to_folder(to_folder);
    return move_entry(path, judged, to.get(), to_name, boost::none, names);
}

} // namespace fileact
