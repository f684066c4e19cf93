#include "fileact/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/judged_entry.h"
#include "fileact/private_name.h"
#include "fileact/unnamed_file.h"

namespace fileact {

namespace {

// Where there are no links: the private name, holding our file right
// before, renamed without replacing, and looked at after.
void rename_part(const new_file_t& file, int folder, const std::string& name, const file_identity_t& made) {
    if (!entry_is(folder, file.part, made))
        throw act_failure_t(act_step_t::interfered, 0);
    if (::renameat2(folder, file.part.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw act_failure_t(act_step_t::interfered, EEXIST);
        if (error != EINVAL && error != ENOSYS)
            throw act_failure_t(act_step_t::rename, error);
        // Nor a rename without replacing: the name is looked at right before.
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            throw act_failure_t(act_step_t::interfered, EEXIST);
        if (::renameat(folder, file.part.c_str(), folder, name.c_str()) != 0)
            throw act_failure_t(act_step_t::rename, errno);
    }
    if (!entry_is(folder, name, made)) {
        // Another file was put at the private name meanwhile: it goes back.
        ::renameat2(folder, name.c_str(), folder, file.part.c_str(), RENAME_NOREPLACE);
        throw act_failure_t(act_step_t::interfered, 0);
    }
}

// The folder's names on disk: a name given is there before anything that
// counts on it (the removal of what it was copied from) is. The name is
// given either way: a folder that cannot be synced has it as any other.
void sync_folder(int folder) {
    const unique_fd_t listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listed.valid())
        ::fsync(listed.get());
}

} // namespace

new_file_t create_new_file(int folder, const std::string& name,
                           const std::function<void(const std::string&)>& before_part) {
    new_file_t file;
    file.fd = create_unnamed(folder);
    if (file.fd.valid())
        return file;
    file.part = name;
    if (before_part) {
        file.part = private_name();
        before_part(file.part);
    }
    file.fd = create_exclusive(folder, file.part);
    return file;
}

void name_new_file(const new_file_t& file, int folder, const std::string& name, const file_identity_t& made) {
    if (file.part == name)
        return;
    try {
        link_unnamed(file.fd.get(), folder, name);
        if (!file.part.empty() && entry_is(folder, file.part, made))
            ::unlinkat(folder, file.part.c_str(), 0);
    } catch (const act_failure_t& e) {
        // A file system without links: the private name is renamed.
        if (e.step() == act_step_t::interfered || file.part.empty())
            throw;
        rename_part(file, folder, name, made);
    }
    sync_folder(folder);
}

void drop_part(const new_file_t& file, int folder) {
    if (file.part.empty())
        return;
    const boost::optional<file_identity_t> mine = file_identity_t::of(file.fd.get());
    if (mine && entry_is(folder, file.part, *mine))
        ::unlinkat(folder, file.part.c_str(), 0);
}

} // namespace fileact
