#include "fileact/replace_entry.h"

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

// Puts the new file at `temp` in the place of `name`; throws with both as
// they were (or with the new file no longer ours to remove).
void put_in_place(int folder, const std::string& name, const std::string& temp, const file_identity_t& judged,
                  const file_identity_t& made) {
    check_judged(folder, name, judged);
    // Only our own new file goes to the path: whatever was put at its name
    // meanwhile (by whoever may change the folder) is never exchanged in.
    if (!entry_is(folder, temp, made))
        throw act_failure_t(act_step_t::interfered, 0);
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            throw act_failure_t(act_step_t::rename, errno);
        // A file system without the exchange: the rename right after the
        // look, of a name that still holds our file.
        if (!entry_is(folder, temp, made))
            throw act_failure_t(act_step_t::interfered, 0);
        if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
            throw act_failure_t(act_step_t::rename, errno);
        return;
    }
    const bool ours_in = entry_is(folder, name, made);
    const boost::optional<file_identity_t> taken_out = file_identity_t::of(folder, temp);
    // The exchange itself moved the time of change of status of both files:
    // what it took out is compared by what a rename leaves as it was.
    if (ours_in && taken_out && taken_out->same_content(judged)) {
        step_reached("exchanged");
        ::unlinkat(folder, temp.c_str(), 0);
        return;
    }
    // Undone: each name gets back whatever the exchange took from it.
    ::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
    throw act_failure_t(ours_in ? act_step_t::changed : act_step_t::interfered, 0);
}

} // namespace

file_identity_t replace_entry(const std::string& path, const file_identity_t& judged, const content_writer_t& write,
                              const act_names_t& names, bool privileges) {
    const folder_entry_t entry = walk_to_entry(path);
    const int folder = entry.folder.get();
    struct stat original;
    const unique_fd_t old = open_judged(folder, entry.name, judged, original);
    // Refused before anything is written: a file that would not be the
    // original's user's stays as it is (root may do it).
    if (!may_give_owner(original))
        throw act_failure_t(act_step_t::owner, EPERM);
    const std::string temp = names.aside.empty() ? private_name() : names.aside;
    unique_fd_t fresh = create_unnamed(folder);
    const bool unnamed = fresh.valid();
    // Without O_TMPFILE, the private name from the start, told first.
    if (!unnamed) {
        names.aside_chosen(temp);
        fresh = create_exclusive(folder, temp);
    }
    boost::optional<file_identity_t> made = file_identity_t::of(fresh.get());
    bool named = !unnamed;
    try {
        if (!made)
            throw act_failure_t(act_step_t::create, errno);
        // The original's owner's alone from its first byte, with nothing the
        // folder gave it; its mode and attributes only once it is whole.
        make_private(fresh.get(), original.st_uid, original.st_gid);
        write(fresh.get());
        step_reached("content written");
        give_attributes(old.get(), original, fresh.get(), privileges);
        sync_file(fresh.get());
        made = file_identity_t::of(fresh.get());
        if (!made)
            throw act_failure_t(act_step_t::write, errno);
        names.linking(*made);
        if (unnamed) {
            names.aside_chosen(temp);
            link_unnamed(fresh.get(), folder, temp);
            named = true;
        }
        step_reached("linked");
        put_in_place(folder, entry.name, temp, judged, *made);
        return *made;
    } catch (...) {
        // Only our own file goes: whatever else is at the name now stays.
        if (named && made && entry_is(folder, temp, *made))
            ::unlinkat(folder, temp.c_str(), 0);
        throw;
    }
}

} // namespace fileact
