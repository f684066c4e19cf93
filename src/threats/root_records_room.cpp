#include "threats/root_records_room.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "base/values.h"
#include "fileact/file_handle.h"
#include "fileact/roots_records.h"
#include "fileact/unique_fd.h"
#include "quarantine/quarantine.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/own_folder.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

const std::size_t most = fileact::roots_records_t::most;

const char* refusal_of(fileact::act_kind_t kind) {
    switch (kind) {
    case fileact::act_kind_t::replace:
        return "cannot cure";
    case fileact::act_kind_t::move:
        return "cannot move file";
    case fileact::act_kind_t::remove:
    case fileact::act_kind_t::give:
    case fileact::act_kind_t::restore:
        break;
    }
    return "cannot remove";
}

// Whether the entry `name` of the open folder is a file root's program left
// in the person's folders of another user's (or root's), which root keeps
// its record of for as long as it finds the file as it left it: a regular
// file that is not the person's (no file of theirs can be another's), on a
// file system that gives file handles, through which root finds it
// wherever the person's side moved it. Where the file system gives none,
// root finds such a file only at the name it left it at, which the
// program's own steps change (into the Quarantine, into "kept"): it is not
// counted, and root's program says itself if that leaves no room.
bool holds_room(int folder, const std::string& name) {
    const fileact::unique_fd_t fd(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid() &&
           fileact::handle_of(fd.get());
}

// Such files waiting in the per-user temporary folder for the Quarantine:
// the copies kept when the Quarantine could not take them ("kept", a folder
// of each backup's), and moved files in the folders of their moves. The
// folder and the folders of its folders, each the person's and reached
// without a link.
std::size_t waiting_outside(const own_folder_t& folder, int depth) {
    std::size_t found = 0;
    for (const std::string& name : folder.names()) {
        const own_folder_t below = depth > 0 ? folder.folder(name) : own_folder_t();
        if (below.valid())
            found += waiting_outside(below, depth - 1);
        else if (holds_room(folder.fd(), name))
            ++found;
    }
    return found;
}

// The names of the files stored in the Quarantine that hold room, once
// there are `at_least` stored files at all; none before: then no file of
// it need be looked at.
std::set<std::string> stored_holding_room(std::size_t at_least) {
    std::set<std::string> found;
    DIR* dir = ::opendir(pel::values::quarantine().c_str());
    if (!dir)
        return found;
    std::vector<std::string> stored;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && !pel::quarantine_t::is_info_file_name(name))
            stored.push_back(name);
    }
    if (stored.size() >= at_least)
        for (const std::string& name : stored)
            if (holds_room(::dirfd(dir), name))
                found.insert(name);
    ::closedir(dir);
    return found;
}

// How many records root keeps as needed, as far as the person's folders
// show it, counted up to `most`: what root took of others and left there,
// in the Quarantine (its information says root took it) or waiting outside
// it. Never more than root's own count, which may be higher (a copy the
// person put elsewhere): root's refusal then says it.
std::size_t records_holding_room() {
    const own_folder_t tmp = own_folder_t::tmp();
    const std::size_t waiting = tmp.valid() ? waiting_outside(tmp, 2) : 0;
    if (waiting >= most)
        return waiting;
    const std::set<std::string> stored = stored_holding_room(most - waiting);
    if (stored.size() + waiting < most)
        return stored.size() + waiting;
    std::size_t taken = waiting;
    for (const auto& file : quarantine().get_file_list()) {
        const std::string& path = file->current_path;
        if (file->status.taken_by_root && stored.count(path.substr(path.rfind('/') + 1)) && ++taken >= most)
            break;
    }
    return taken;
}

} // namespace

void refuse_when_roots_records_full(const fileact::act_request_t& request) {
    // A give or a restore uses a record up; it never adds one.
    if (request.kind == fileact::act_kind_t::give || request.kind == fileact::act_kind_t::restore)
        return;
    if (records_holding_room() >= most)
        throw cannot(refusal_of(request.kind), request.path, roots_records_full());
}

} // namespace pel_actions
