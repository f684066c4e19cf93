#include "threats/kept_copies.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include <boost/optional.hpp>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/values.h"
#include "fileact/act_failure.h"
#include "fileact/folder_walk.h"
#include "fileact/private_name.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "log/pel_log.h"
#include "quarantine/quarantine.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"
#include "threats/kept_entries.h"
#include "threats/own_folder.h"
#include "threats/pel_actions.h"
#include "threats/unstorable_copy.h"

namespace pel_actions {

namespace {

const char* const kept_name = "kept";

// A record is far shorter (two paths and a daemon's report).
const std::size_t longest_record = 1 << 20;

// The records this run wrote, or found naming a copy it kept again: what
// they name was told a moment ago, and the start's retry leaves them.
std::set<std::string>& kept_this_run() {
    static std::set<std::string> names;
    return names;
}

[[noreturn]] void cannot_write(const std::string& path, int error) {
    throw pel::pel_error_t("", std::string(gettext("cannot write")) + " " + path + ": " + pel_utils::errno_text(error));
}

// "kept", made where it is missing; never a link to somewhere else, nor
// anything but a folder of this user's.
own_folder_t make_kept_folder(const own_folder_t& tmp) {
    if (::mkdirat(tmp.fd(), kept_name, 0700) != 0 && errno != EEXIST)
        cannot_write(tmp.path_of(kept_name), errno);
    own_folder_t kept = tmp.folder_told(kept_name);
    if (!kept.valid())
        cannot_write(tmp.path_of(kept_name), errno);
    return kept;
}

// A new folder of the kept copies, made exclusively; its name with ".info"
// is its record's.
std::string new_kept_folder(const own_folder_t& kept) {
    for (int tries = 0;; ++tries) {
        const std::string random = fileact::private_name();
        const std::string name = "kept." + random.substr(random.size() - 6);
        if (::mkdirat(kept.fd(), name.c_str(), 0700) == 0)
            return name;
        if (errno != EEXIST || tries == 100)
            cannot_write(kept.path_of(name), errno);
    }
}

// The record whole under its name, or nothing: written at a private name of
// the folder, synced, and only then named, never over another record.
void write_record(const own_folder_t& kept, const std::string& name, const std::string& text) {
    if (const int error = kept.write_whole(name, text, false))
        cannot_write(kept.path_of(name), error);
}

std::vector<std::string> record_names(const own_folder_t& kept) {
    std::vector<std::string> names;
    for (const std::string& name : kept.names())
        if (is_kept_record_name(name) && kept.look_at_file(name) == 0)
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Throws std::invalid_argument for a file that holds no record.
kept_record_t read_record(const own_folder_t& tmp, const own_folder_t& kept, const std::string& name) {
    const fileact::unique_fd_t fd(::openat(kept.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        throw std::invalid_argument(pel_utils::errno_text(errno));
    if (!S_ISREG(st.st_mode))
        throw std::invalid_argument(gettext("is not a regular file"));
    std::string text;
    char piece[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::invalid_argument(pel_utils::errno_text(errno));
        if (n == 0)
            break;
        text.append(piece, static_cast<std::size_t>(n));
        if (text.size() > longest_record)
            throw std::invalid_argument(pel_utils::errno_text(EFBIG));
    }
    return parse_kept_copy(text, kept.path_of(kept_folder_of(name)), tmp.path());
}

// The record that already names the copy at `path`: an action's end told
// again at a start keeps its moved file once more.
boost::optional<std::string> record_naming(const own_folder_t& tmp, const own_folder_t& kept, const std::string& path) {
    for (const std::string& name : record_names(kept)) {
        try {
            if (read_record(tmp, kept, name).copy.quarantine_name == path)
                return name;
        } catch (const std::exception&) {
        }
    }
    return boost::none;
}

bool is_backup(const kept_copy_t& copy) { return copy.state == "temp"; }

std::string left_text(const kept_copy_t& copy, const std::string& why) {
    const std::string at = pel_utils::display_path(copy.quarantine_name);
    if (is_backup(copy))
        return std::string(gettext("cannot keep a backup of")) + " " + pel_utils::display_path(copy.original_name) +
               " - " + why + " - " + gettext("the copy is left at") + " " + at;
    return std::string(cannot("cannot move file", copy.original_name, why).what()) + " - " +
           gettext("the file is left at") + " " + at;
}

void tell_stored(const kept_copy_t& copy) {
    const std::string text = pel_utils::display_path(copy.original_name) + " - " +
                             (is_backup(copy) ? gettext("the copy left at") : gettext("the file left at")) + " " +
                             pel_utils::display_path(copy.quarantine_name) + " " + gettext("is in the Quarantine now");
    PEL_LOG(LOG_INFO, text);
    if (env().journal)
        env().journal(pel::notify::info, text);
    // A file a move took out is moved only now: its rows say so, as the
    // action's end says it of a move done. A backup's action was told done
    // already.
    if (!is_backup(copy) && env().add_late_outcome)
        env().add_late_outcome(pel::file_result_t(copy.original_name, pel::file_result_t::src_scanner, copy.report,
                                                  std::time(nullptr), kavex::ipc::action_status_moved));
}

// A record that names no copy of the program's: told at each start, and
// nothing is moved or deleted for it.
void refuse(const std::string& record, const std::string& what, const std::string& why) {
    report_failure(std::string(gettext("a kept copy cannot be stored: its record names no copy the program kept")) +
                   " - " + pel_utils::display_path(record) + " - " + pel_utils::display_path(what) + " - " + why);
}

// Puts the copy `name` of the open `folder` into the Quarantine through the
// folder itself and returns its stored file; throws what the Quarantine
// throws, told with the folder's own path.
std::string store_copy(const own_folder_t& folder, const std::string& name, const kept_copy_t& copy,
                       const std::function<void(const std::string&)>& before_placing = {},
                       const std::string& earlier = "") {
    pel::qu_file_t entry;
    entry.status = copy;
    entry.status.quarantine_name.clear();
    entry.current_path = folder.reach(name);
    try {
        // Said as the action's end says it.
        if (const boost::optional<std::string> why = why_unstorable(entry.current_path))
            throw std::runtime_error(*why);
        quarantine().to_quarantine(entry, false, before_placing, earlier);
    } catch (const std::exception& e) {
        throw std::runtime_error(folder.told(e.what()));
    }
    return entry.status.quarantine_name;
}

void drop_record(const own_folder_t& tmp, const own_folder_t& kept, const std::string& name, const kept_copy_t& copy) {
    if (::unlinkat(kept.fd(), name.c_str(), 0) != 0 && errno != ENOENT)
        PEL_LOG(LOG_WARNING, "cannot remove " << kept.path_of(name) << ": " << pel_utils::errno_text(errno));
    // Only while empty: whatever else is in them is the person's.
    ::unlinkat(kept.fd(), kept_folder_of(name).c_str(), AT_REMOVEDIR);
    if (!is_backup(copy))
        ::unlinkat(tmp.fd(), pel_utils::base_name(pel_utils::dir_name(copy.quarantine_name)).c_str(), AT_REMOVEDIR);
}

// The copy is no longer where its record says: the person removed it, or a
// store cut off took it in.
void gone(const own_folder_t& tmp, const own_folder_t& kept, const std::string& name, const kept_copy_t& copy,
          kept_entries_t& entries) {
    if (entries.entry_of(copy))
        tell_stored(copy);
    else
        PEL_LOG(LOG_INFO, copy.quarantine_name << " is no longer there: its record goes");
    drop_record(tmp, kept, name, copy);
}

// What a copy's name holds that is not the copy, from the look at it
// (own_folder_t::look_at_file); empty for the copy itself.
std::string not_the_copy(int look) {
    switch (look) {
    case 0:
        return std::string();
    case EINVAL:
        return gettext("is not a regular file");
    case EPERM:
        return gettext("is another user's file");
    default:
        return pel_utils::errno_text(look);
    }
}

std::string another_file() { return gettext("is another file than the copy"); }

kept_look_t look_of(const pel::file_identity_t& id) {
    kept_look_t look;
    look.size = id.size;
    look.mtime_seconds = id.mtime_seconds;
    look.mtime_nanoseconds = id.mtime_nanoseconds;
    return look;
}

// `entries`: the Quarantine's, where a store of the copy cut off may have
// left it.
void store_one(const own_folder_t& tmp, const own_folder_t& kept, const std::string& name, kept_entries_t& entries) {
    const std::string record = kept.path_of(name);
    kept_record_t read;
    try {
        read = read_record(tmp, kept, name);
    } catch (const std::exception& e) {
        // It may name the person's only copy: the record stays, and so does
        // whatever it names.
        report_failure(std::string(gettext("a kept copy cannot be stored: its record cannot be read")) + " - " +
                       pel_utils::display_path(record) + " - " + e.what());
        return;
    }
    const kept_copy_t& copy = read.copy;
    // The record names its folder as a path in "kept" or in the temporary
    // folder (kept_copy_record.h): it is opened there, as itself.
    const std::string& at = copy.quarantine_name;
    const std::string entry = pel_utils::base_name(at);
    const own_folder_t folder = (is_backup(copy) ? kept : tmp).folder(pel_utils::base_name(pel_utils::dir_name(at)));
    if (!folder.valid()) {
        if (errno == ENOENT)
            gone(tmp, kept, name, copy, entries);
        else
            refuse(record, pel_utils::dir_name(at), gettext("is a link or no folder of the program's own"));
        return;
    }
    const int look = folder.look_at_file(entry);
    if (look == ENOENT) {
        gone(tmp, kept, name, copy, entries);
        return;
    }
    if (look == EINVAL || look == EPERM) {
        refuse(record, at, not_the_copy(look));
        return;
    }
    if (look != 0) {
        report_failure(left_text(copy, pel_utils::errno_text(look)));
        return;
    }
    // Another file put at its name since (the copy moved away for a while)
    // is not the copy: it stays as it is, and so does the record, until the
    // copy is back.
    if (read.look) {
        const boost::optional<pel::file_identity_t> id = pel::file_identity_t::of(folder.fd(), entry);
        if (!id || look_of(*id) != *read.look) {
            refuse(record, at, id ? another_file() : pel_utils::errno_text(errno));
            return;
        }
    }
    try {
        // Where the store had named a copy of it and ended before the copy
        // left its place, this store finishes that one (the Quarantine
        // compares the two whole), never making a second.
        entries.stored(copy, store_copy(folder, entry, copy, {}, entries.entry_of(copy).value_or("")));
    } catch (const std::exception& e) {
        report_failure(left_text(copy, e.what()));
        return;
    }
    fileact::step_reached("kept copy stored");
    tell_stored(copy);
    drop_record(tmp, kept, name, copy);
}

// A copy waiting on its action's record: its name in its folder, the
// per-user temporary folder for a backup, the folder of the move (held
// here) for a moved file.
struct waiting_t {
    bool backup;
    own_folder_t moved;
    std::string name;
    // The name in the temporary folder that holds it.
    std::string in_tmp;
    // Why what is at its name, or at the name of its folder, is not the
    // copy (a link, a folder, a FIFO, another file); empty while it is.
    // Nothing is done through that name, and the record stays.
    std::string held;
    // Where it waits, as told: the name that holds something else.
    std::string at;

    const own_folder_t& folder(const own_folder_t& tmp) const { return backup ? tmp : moved; }
};

// The file moved out is the judged file, or a copy of it made across two
// file systems (with its size and time of change): never something else
// that was taken from the path and could not go back. A backup keeps the
// judged file's size and time of change the same way.
bool holds_judged(const own_folder_t& folder, const std::string& name, const fileact::file_identity_t& judged) {
    const boost::optional<pel::file_identity_t> id = pel::file_identity_t::of(folder.fd(), name);
    return id && (id->same_file(judged) || (id->size == judged.size && id->mtime_seconds == judged.mtime_seconds &&
                                            id->mtime_nanoseconds == judged.mtime_nanoseconds));
}

// What is at `name` of `folder`, where a copy of the judged file waits:
// none for nothing there (stored, or removed by the person), an empty text
// for the copy, and otherwise why it is not the copy.
boost::optional<std::string> copy_at(const own_folder_t& folder, const std::string& name,
                                     const fileact::file_identity_t& judged) {
    const int look = folder.look_at_file(name);
    if (look == ENOENT)
        return boost::none;
    if (look == 0 && !holds_judged(folder, name, judged))
        return another_file();
    return not_the_copy(look);
}

// The judged file is at its path as it was judged: the action did not
// take it, and no copy of it can be the person's only one.
bool judged_at_its_path(const action_record_t& r) {
    try {
        const fileact::folder_entry_t place = fileact::walk_to_entry(r.request.path);
        const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(place.folder.get(), place.name);
        return now && now->same_content(r.request.judged);
    } catch (const fileact::act_failure_t&) {
        return false;
    }
}

std::vector<waiting_t> waiting_of(const own_folder_t& tmp, const action_record_t& r) {
    std::vector<waiting_t> out;
    // Something else at a copy's name keeps the record only where the copy
    // may be the person's only one: not where the action never took the
    // file (a backup never made, a move never done).
    const auto waits = [&r](const boost::optional<std::string>& look) {
        return look && (look->empty() || !judged_at_its_path(r));
    };
    if (is_scratch_name(r.backup)) {
        const boost::optional<std::string> look = copy_at(tmp, r.backup, r.request.judged);
        if (waits(look))
            out.push_back(waiting_t{true, own_folder_t(), r.backup, r.backup, *look, tmp.path_of(r.backup)});
    }
    const std::string moved_name = pel_utils::base_name(r.request.to_folder);
    if (r.request.kind != fileact::act_kind_t::move || !is_moved_name(moved_name))
        return out;
    own_folder_t moved = tmp.folder(moved_name);
    const std::string& name = r.request.to_name;
    boost::optional<std::string> look;
    std::string at = tmp.path_of(moved_name);
    if (moved.valid()) {
        look = copy_at(moved, name, r.request.judged);
        at = moved.path_of(name);
    } else if (errno != ENOENT) {
        look = std::string(gettext("is a link or no folder of the program's own"));
    }
    if (!waits(look))
        return out;
    const own_folder_t kept = tmp.folder_told(kept_name);
    if (kept.valid() && record_naming(tmp, kept, tmp.path_of(moved_name) + "/" + name))
        return out;
    out.push_back(waiting_t{false, std::move(moved), name, moved_name, *look, at});
    return out;
}

// What is told of a copy whose name holds something else.
std::string held_text(const kept_copy_t& copy, const waiting_t& w) {
    const std::string where = pel_utils::display_path(w.at) + " - " + w.held + " - ";
    if (w.backup)
        return std::string(gettext("cannot keep a backup of")) + " " + pel_utils::display_path(copy.original_name) +
               " - " + where + gettext("it is left as it is, and the copy is looked for there at the next start");
    return std::string(cannot("cannot move file", copy.original_name, where).what()) +
           gettext("it is left as it is, and the file is looked for there at the next start");
}

} // namespace

std::string keep_copy(const std::string& path, const kept_copy_t& entry) {
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        return path;
    const std::string folder_path = pel_utils::dir_name(path);
    const std::string name = pel_utils::base_name(path);
    const bool backup = folder_path == tmp.path() && is_scratch_name(name);
    const bool moved =
        pel_utils::dir_name(folder_path) == tmp.path() && is_moved_name(pel_utils::base_name(folder_path));
    const own_folder_t moved_folder = moved ? tmp.folder(pel_utils::base_name(folder_path)) : own_folder_t();
    const own_folder_t& from = backup ? tmp : moved_folder;
    if ((!backup && !moved) || !from.valid() || from.look_at_file(name) != 0)
        return path;
    const boost::optional<pel::file_identity_t> id = pel::file_identity_t::of(from.fd(), name);
    if (!id)
        return path;
    try {
        const own_folder_t kept = make_kept_folder(tmp);
        if (moved) {
            if (const boost::optional<std::string> record = record_naming(tmp, kept, path)) {
                kept_this_run().insert(*record);
                return path;
            }
        }
        const std::string folder = new_kept_folder(kept);
        const std::string record = folder + ".info";
        const std::string kept_as = kept_copy_name(entry.original_name);
        kept_copy_t copy = entry;
        copy.quarantine_name = backup ? kept.path_of(folder) + "/" + kept_as : path;
        copy.state = backup ? "temp" : "";
        // The record first: a copy in the folder is always on record.
        try {
            write_record(kept, record, kept_copy_text(copy, look_of(*id)));
            fileact::step_reached("kept copy recorded");
            if (backup) {
                const own_folder_t own = kept.folder(folder);
                if (!own.valid() ||
                    ::renameat2(tmp.fd(), name.c_str(), own.fd(), kept_as.c_str(), RENAME_NOREPLACE) != 0)
                    cannot_write(copy.quarantine_name, errno);
            }
        } catch (...) {
            ::unlinkat(kept.fd(), record.c_str(), 0);
            ::unlinkat(kept.fd(), folder.c_str(), AT_REMOVEDIR);
            throw;
        }
        kept_this_run().insert(record);
        fileact::step_reached("copy kept");
        return copy.quarantine_name;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot keep " << path << " on record: " << e.what());
    }
    // Where it is, on the action's own record (copies_waiting).
    return path;
}

std::set<std::string> copies_waiting(const action_record_t& record) {
    std::set<std::string> names;
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid()) {
        // Nothing can be looked at: whatever the record names stays with it.
        if (is_scratch_name(record.backup))
            names.insert(record.backup);
        const std::string moved = pel_utils::base_name(record.request.to_folder);
        if (record.request.kind == fileact::act_kind_t::move && is_moved_name(moved))
            names.insert(moved);
        return names;
    }
    // Also where its name holds something else now: the copy may be back by
    // the next start.
    for (const waiting_t& w : waiting_of(tmp, record))
        names.insert(w.in_tmp);
    return names;
}

void keep_waiting_copies(const std::string& name, action_record_t& record) {
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        return;
    for (const waiting_t& w : waiting_of(tmp, record)) {
        // The information the action's end gave it.
        kept_copy_t copy;
        copy.original_name = record.result.path;
        copy.time = record.told ? record.told->time : std::time(nullptr);
        copy.report = record.result.report;
        copy.mode = record.mode;
        copy.uid = record.uid;
        copy.gid = record.gid;
        // A backup root made goes back through root only where the action
        // was done: root's record of a remove it did not do allows nothing.
        copy.taken_by_root = roots_take(record) && (!w.backup || (record.told && record.told->status));
        copy.state = w.backup ? "temp" : "";
        if (!w.held.empty()) {
            report_failure(held_text(copy, w));
            continue;
        }
        const own_folder_t& folder = w.folder(tmp);
        copy.quarantine_name = folder.path_of(w.name);
        try {
            // Named on the record, as at the action's end: a store cut off
            // is finished at the next start, never made twice.
            store_copy(
                folder, w.name, copy,
                [&](const std::string& target) {
                    record.quarantine = target;
                    rewrite_action(name, record);
                },
                record.quarantine);
        } catch (const std::exception& e) {
            const std::string why = e.what();
            copy.quarantine_name = keep_copy(copy.quarantine_name, copy);
            report_failure(left_text(copy, why));
            continue;
        }
        tell_stored(copy);
    }
}

void tell_held_backup(const action_record_t& record) {
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        return;
    for (const waiting_t& w : waiting_of(tmp, record)) {
        if (!w.backup || w.held.empty())
            continue;
        kept_copy_t copy;
        copy.original_name = record.result.path;
        report_failure(held_text(copy, w));
    }
}

void store_kept_copies() {
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        return;
    const own_folder_t kept = tmp.folder_told(kept_name);
    if (!kept.valid())
        return;
    // Read once for all the copies, at the first that needs it: a Quarantine
    // of many entries is not read again for each copy.
    kept_entries_t entries(pel::values::quarantine());
    for (const std::string& name : record_names(kept))
        if (!kept_this_run().count(name))
            store_one(tmp, kept, name, entries);
    for (const std::string& name : kept.names()) {
        struct stat st;
        const std::string record = name + ".info";
        if (is_kept_record_name(record) && ::fstatat(kept.fd(), record.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            // A folder a keep was cut off in before its record was written.
            ::unlinkat(kept.fd(), name.c_str(), AT_REMOVEDIR);
        else if (fileact::is_private_name(name) && kept.look_at_file(name) == 0)
            // A record cut off while it was written, never named.
            ::unlinkat(kept.fd(), name.c_str(), 0);
    }
    // Gone once nothing is kept; made again by the next copy kept.
    ::unlinkat(tmp.fd(), kept_name, AT_REMOVEDIR);
}

} // namespace pel_actions
