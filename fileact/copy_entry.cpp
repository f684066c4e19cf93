#include "fileact/copy_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/file_attributes.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/private_name.h"
#include "fileact/step_hook.h"
#include "fileact/unnamed_file.h"

namespace fileact {

namespace {

// Where the copy is written: no name, a private name told first, or the
// copy's own name.
struct copy_place_t {
    unique_fd_t fd;
    std::string name;
    bool unnamed = false;
};

copy_place_t make_place(int to_folder, const std::string& to_name, const act_names_t& names) {
    copy_place_t place;
    place.fd = create_unnamed(to_folder);
    if (place.fd.valid()) {
        place.unnamed = true;
        return place;
    }
    if (names.before_part) {
        place.name = private_name();
        names.part_chosen(place.name);
    } else {
        place.name = to_name;
    }
    place.fd = create_exclusive(to_folder, place.name);
    return place;
}

void give(int fd, const copy_owner_t& to) {
    if (::fchown(fd, to.uid, to.gid) != 0)
        throw act_failure_t(act_step_t::owner, errno);
    // After the owner, which takes set-user-ID bits away; the capabilities
    // it takes too, where the system does, go whatever it does.
    if (::fchmod(fd, to.mode) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    drop_privileges(fd);
}

} // namespace

file_identity_t copy_judged(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                            const std::string& to_name, const copy_options_t& options, const act_names_t& names) {
    struct stat original;
    const unique_fd_t from = open_judged(folder, name, judged, original);
    copy_place_t place = make_place(to_folder, to_name, names);
    bool named = false;
    boost::optional<file_identity_t> copy;
    try {
        copy_content(from.get(), place.fd.get(), options.digest);
        if (options.keep_attributes)
            give_attributes(from.get(), original, place.fd.get(), !options.give_to);
        if (options.keep_attributes || options.keep_times) {
            const struct timespec times[2] = {original.st_atim, original.st_mtim};
            if (::futimens(place.fd.get(), times) != 0)
                throw act_failure_t(act_step_t::write, errno);
        }
        if (options.give_to)
            give(place.fd.get(), *options.give_to);
        sync_file(place.fd.get());
        copy = file_identity_t::of(place.fd.get());
        if (!copy)
            throw act_failure_t(act_step_t::write, errno);
        step_reached("copied");
        if (place.name != to_name) {
            names.linking(*copy);
            if (place.unnamed) {
                link_unnamed(place.fd.get(), to_folder, to_name);
            } else if (::renameat2(to_folder, place.name.c_str(), to_folder, to_name.c_str(), RENAME_NOREPLACE) != 0) {
                throw act_failure_t(errno == EEXIST ? act_step_t::interfered : act_step_t::rename, errno);
            }
        }
        named = true;
        return *copy;
    } catch (...) {
        // Only our own copy goes: whatever else is at a name stays.
        const std::string& at = named ? to_name : place.name;
        if (!at.empty()) {
            const boost::optional<file_identity_t> mine = file_identity_t::of(place.fd.get());
            if (mine && entry_is(to_folder, at, *mine))
                ::unlinkat(to_folder, at.c_str(), 0);
        }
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
