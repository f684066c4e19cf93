#include "fileact/copy_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "fileact/act_failure.h"
#include "fileact/file_attributes.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/new_file.h"
#include "fileact/step_hook.h"
#include "fileact/xattr_copy.h"

namespace fileact {

namespace {

// The owner and group the copy has from its first byte, then the mode:
// after the list, which sets the group bits, and with set-user-ID bits and
// capabilities taken away, where the system does not, whatever it does.
void give(int fd, const copy_owner_t& to, bool acl) {
    if (::fchmod(fd, to.mode) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    drop_privileges(fd);
    check_given(fd, to.uid, to.gid, to.mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID), acl);
}

} // namespace

file_identity_t copy_judged(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                            const std::string& to_name, const copy_options_t& options, const act_names_t& names) {
    struct stat original;
    const unique_fd_t from = open_judged(folder, name, judged, original);
    std::function<void(const std::string&)> before_part;
    if (names.before_part)
        before_part = [&names](const std::string& part) { names.part_chosen(part); };
    const new_file_t place = create_new_file(to_folder, to_name, before_part);
    try {
        // Its owner's alone from its first byte, whatever name the person
        // can reach it by, and with nothing the folder gave it.
        if (options.give_to)
            make_private(place.fd.get(), options.give_to->uid, options.give_to->gid);
        copy_content(from.get(), place.fd.get(), options.digest);
        if (options.keep_attributes) {
            if (options.give_to)
                copy_xattrs(from.get(), place.fd.get(), false, options.keep_acl);
            else
                give_attributes(from.get(), original, place.fd.get(), true);
        }
        if (options.keep_attributes || options.keep_times) {
            const struct timespec times[2] = {original.st_atim, original.st_mtim};
            if (::futimens(place.fd.get(), times) != 0)
                throw act_failure_t(act_step_t::write, errno);
        }
        if (options.give_to)
            give(place.fd.get(), *options.give_to, options.keep_attributes && options.keep_acl);
        sync_file(place.fd.get());
        const boost::optional<file_identity_t> copy = file_identity_t::of(place.fd.get());
        if (!copy)
            throw act_failure_t(act_step_t::write, errno);
        step_reached("copied");
        if (options.handle)
            *options.handle = handle_of(place.fd.get());
        if (place.part != to_name) {
            names.linking(*copy);
            name_new_file(place, to_folder, to_name, *copy);
        }
        return *copy;
    } catch (...) {
        // Only our own copy goes: whatever else is at a name stays.
        drop_part(place, to_folder);
        throw;
    }
}

file_identity_t copy_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name, const copy_options_t& options, const act_names_t& names) {
    const folder_entry_t entry = walk_to_entry(path);
    const unique_fd_t to = walk_to_folder(to_folder);
    return copy_judged(entry.folder.get(), entry.name, judged, to.get(), to_name, options, names);
}

} // namespace fileact
