// What root's program does for a request (act_request.h): each action on a
// judged file is on root's own record (roots_records.h) before its first
// step, with every name it takes told there first, and only once everything
// that can refuse it without a change has been looked at: a refused run
// leaves no record. A give or a restore happens only as such a record
// allows, and uses it up: what goes to another owner is a file of root's own
// making (restore_copy.h), never one the person made or held.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "fileact/act_failure.h"
#include "fileact/act_request.h"
#include "fileact/copy_entry.h"
#include "fileact/file_attributes.h"
#include "fileact/file_content.h"
#include "fileact/file_handle.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/move_entry.h"
#include "fileact/remove_entry.h"
#include "fileact/replace_entry.h"
#include "fileact/restore_copy.h"
#include "fileact/roots_records.h"
#include "fileact/sha256.h"
#include "fileact/step_hook.h"
#include "fileact/xattr_copy.h"

namespace fileact {

namespace {

// Something root's program was to use is not what the person made for it.
[[noreturn]] void interfered() { throw act_failure_t(act_step_t::interfered, 0); }

[[noreturn]] void unrecorded() { throw act_failure_t(act_step_t::unrecorded, 0); }

// The content's file, reached as any other path and never through a link:
// a regular file of one name, the asking person's, so that root copies
// nothing into the judged file that the person could not read.
unique_fd_t open_content(const std::string& path, const asker_t& asker) {
    const folder_entry_t entry = walk_to_entry(path);
    unique_fd_t from(::openat(entry.folder.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.valid())
        throw act_failure_t(act_step_t::read, errno);
    struct stat st;
    if (::fstat(from.get(), &st) != 0)
        throw act_failure_t(act_step_t::read, errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != asker.uid)
        interfered();
    return from;
}

// A folder of the person's own, reached without following a link.
unique_fd_t askers_folder(const std::string& path, const asker_t& asker) {
    unique_fd_t folder = walk_to_folder(path);
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        throw act_failure_t(act_step_t::walk, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != asker.uid)
        interfered();
    return folder;
}

// A name not taken yet in the folder a move or a backup goes to.
void name_free(int folder, const std::string& name) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        throw act_failure_t(act_step_t::interfered, EEXIST);
}

// What root's program puts in the person's folder: the person's when the
// judged file was theirs, otherwise its owner's still, readable by that
// owner alone; never a set-ID bit or capabilities either way.
copy_owner_t arriving_owner(const struct stat& judged, const asker_t& asker) {
    copy_owner_t owner;
    const bool askers = judged.st_uid == asker.uid;
    owner.uid = askers ? asker.uid : judged.st_uid;
    owner.gid = askers ? asker.gid : judged.st_gid;
    owner.mode = 0600;
    return owner;
}

// Root's record of the action under way, and the names it tells: each goes
// into the record first, then to the report.
class recorded_action_t {
public:
    recorded_action_t(roots_records_t& records, const roots_record_t& record, const act_names_t& told,
                      int persons_folder)
        : records_(records), record_(record), told_(told) {
        name_ = records_.add(record_, persons_folder);
        names_ = told_;
        names_.before_aside = [this](const std::string& aside) {
            record_.asides.push_back(aside);
            records_.rewrite(name_, record_);
            told_.aside_chosen(aside);
        };
        names_.before_link = [this](const file_identity_t& made) {
            record_.made = made;
            if (digest_)
                record_.digest = digest_->hex();
            record_.handle = handle_;
            records_.rewrite(name_, record_);
            told_.linking(made);
        };
    }

    const act_names_t& names() const { return names_; }
    roots_record_t& record() { return record_; }
    // A copy's digest, taken once the copy is whole.
    void digest_copy(sha256_t* digest) { digest_ = digest; }
    // Where a copy's handle is taken once it is whole, on record with it
    // before it has a name.
    boost::optional<file_handle_t>* copys_handle() { return &handle_; }

    // The action ended as asked: what a later give or restore needs stays.
    // The action is done whatever becomes of this: a record that cannot be
    // marked done only stops a later give or restore, and the report still
    // says what was done.
    void ended(bool keep) {
        if (!keep) {
            records_.drop(name_);
            return;
        }
        record_.done = true;
        try {
            records_.rewrite(name_, record_);
        } catch (const act_failure_t& e) {
            std::fprintf(stderr, "kavex-file-act: its record of %s: %s\n", record_.path.c_str(), e.what());
        }
    }

    // The action was refused: its record goes, unless a private name of the
    // file's folder still holds the judged file or root's new file, which
    // only root can finish.
    void refused(int folder) {
        for (const std::string& aside : record_.asides) {
            const boost::optional<file_identity_t> id = file_identity_t::of(folder, aside);
            if (id && (id->same_content(record_.judged) || (record_.made && id->same_file(*record_.made))))
                return;
        }
        records_.drop(name_);
    }

private:
    roots_records_t& records_;
    roots_record_t record_;
    const act_names_t told_;
    act_names_t names_;
    std::string name_;
    sha256_t* digest_ = nullptr;
    boost::optional<file_handle_t> handle_;
};

// What a backup puts in the person's folder: a copy made private to the
// judged file's owner from its first byte, with the original's times. The
// person's own file keeps its attributes but its capabilities; another
// user's keeps none, whatever the person's folder takes: root's record holds
// them for the restore.
copy_options_t copy_for(const struct stat& judged, const asker_t& asker, recorded_action_t& action, sha256_t* digest) {
    copy_options_t options;
    const bool askers = judged.st_uid == asker.uid;
    options.keep_attributes = askers;
    options.keep_acl = askers;
    options.keep_times = true;
    options.give_to = arriving_owner(judged, asker);
    options.digest = digest;
    options.handle = action.copys_handle();
    return options;
}

// The action's steps, on its record.
file_identity_t act(const act_request_t& r, const asker_t& asker, const folder_entry_t& entry, int judged,
                    const struct stat& st, int to, int content, recorded_action_t& action) {
    const act_names_t& names = action.names();
    sha256_t digest;
    switch (r.kind) {
    case act_kind_t::replace: {
        // The new content came from the person's side: it runs with nobody
        // else's rights.
        const file_identity_t made = replace_entry(
            r.path, r.judged, [content](int fd) { copy_content(content, fd); }, names, false);
        action.ended(false);
        return made;
    }
    case act_kind_t::move: {
        move_options_t options;
        options.give_to = arriving_owner(st, asker);
        // Another user's file is never renamed into the person's folder:
        // its copy arrives there whole, already unreadable to the person.
        options.copy = st.st_uid != asker.uid || st.st_nlink > 1;
        // Root's record holds another user's attributes for the restore:
        // their copy needs none, whatever the person's folder takes.
        options.keep_xattrs = st.st_uid == asker.uid;
        options.keep_acl = st.st_uid == asker.uid;
        if (options.copy) {
            options.digest = &digest;
            action.digest_copy(&digest);
        } else {
            action.record().digest = digest_of(judged);
        }
        options.handle = action.copys_handle();
        const file_identity_t arrived = move_entry(r.path, r.judged, to, r.to_name, options, names);
        action.ended(true);
        return arrived;
    }
    case act_kind_t::remove:
        break;
    case act_kind_t::give:
    case act_kind_t::restore:
        throw act_failure_t(act_step_t::usage, EINVAL);
    }
    const bool backup = to >= 0;
    if (backup) {
        // The backup, whole and its owner's (the person's only when the
        // file was), recorded as root's own file before it is named and
        // before anything is removed; its name was the person's to record.
        action.digest_copy(&digest);
        copy_judged(entry.folder.get(), entry.name, r.judged, to, r.to_name, copy_for(st, asker, action, &digest),
                    names);
    }
    remove_judged(entry.folder.get(), entry.name, r.judged, names);
    action.ended(backup);
    return r.judged;
}

// The folder of the person's report, their temporary folder, where root
// leaves what it takes: none when it cannot be reached (the report's own
// look refuses such a run first).
unique_fd_t persons_temporary_folder(const std::string& report) {
    try {
        folder_entry_t entry = walk_to_entry(report);
        return std::move(entry.folder);
    } catch (const act_failure_t&) {
        return unique_fd_t();
    }
}

// Replace, remove and move, on the judged file of the owner the command
// names.
file_identity_t act_on_judged(const act_request_t& r, const asker_t& asker, const act_names_t& told) {
    if (r.kind == act_kind_t::give || r.kind == act_kind_t::restore)
        throw act_failure_t(act_step_t::usage, EINVAL);
    roots_records_t records(asker.uid);
    const folder_entry_t entry = walk_to_entry(r.path);
    struct stat st;
    const unique_fd_t judged = open_judged(entry.folder.get(), entry.name, r.judged, st);
    // Whoever answered for root was told whose file it is.
    if (!r.owner || st.st_uid != r.owner->uid || st.st_gid != r.owner->gid)
        throw act_failure_t(act_step_t::changed, 0);
    struct stat folder;
    if (::fstat(entry.folder.get(), &folder) != 0)
        throw act_failure_t(act_step_t::walk, errno);
    // The person's folder and the new name there, or their content: looked
    // at before anything is recorded.
    unique_fd_t to;
    if (!r.to_folder.empty()) {
        to = askers_folder(r.to_folder, asker);
        name_free(to.get(), r.to_name);
    }
    unique_fd_t content;
    if (r.kind == act_kind_t::replace)
        content = open_content(r.content, asker);
    roots_record_t record;
    record.kind = r.kind;
    record.asker = asker.uid;
    record.path = r.path;
    record.folder_device = folder.st_dev;
    record.folder_inode = folder.st_ino;
    record.judged = r.judged;
    // How its birth was taken, as root's own look at it says.
    const boost::optional<file_identity_t> seen = file_identity_t::of(judged.get());
    record.judged.birth_kept = seen && seen->birth_kept;
    record.uid = st.st_uid;
    record.gid = st.st_gid;
    record.mode = st.st_mode & 07777;
    record.capabilities = has_capabilities(judged.get());
    // What a restore to another owner gives back besides the content, owner
    // and mode: all of it, or nothing is done (the person's own file keeps
    // its attributes itself).
    if (to.valid() && st.st_uid != asker.uid) {
        record.xattrs = xattrs_of(judged.get(), most_xattrs, most_xattr_bytes);
        record.xattrs_from = xattrs_source_t::record;
    }
    if (to.valid())
        record.left = r.to_folder + (r.to_folder.back() == '/' ? "" : "/") + r.to_name;
    const unique_fd_t persons = persons_temporary_folder(r.report);
    recorded_action_t action(records, record, told, persons.get());
    try {
        return act(r, asker, entry, judged.get(), st, to.get(), content.get(), action);
    } catch (const act_failure_t&) {
        action.refused(entry.folder.get());
        throw;
    }
}

// Whether the record is of root's taking content from the folder
// (`place_folder`, reached as the place's) and says the owner, group and
// mode the request asks for.
bool took_from(const roots_record_t& record, const struct stat& folder, const act_request_t& r) {
    const bool took =
        record.done && !record.digest.empty() && (record.kind == act_kind_t::move || record.kind == act_kind_t::remove);
    // Another folder put at its name since (by whoever may change its
    // parent) is not where root took the file from.
    const bool there = record.folder_device == folder.st_dev && record.folder_inode == folder.st_ino;
    return took && there && record.uid == r.uid && record.gid == r.gid && (record.mode & 01777) == (r.mode & 01777);
}

// The record of root's own that took from `place` the file open at `fd`
// (status `st`, the request's judged file), with its name; none when there
// is none. The person's own file is theirs still with the recorded content;
// another owner's is the very file root made of it, of one name, still that
// owner's as root left it: a file the person made or holds is never taken
// for it, whatever its content.
boost::optional<std::pair<std::string, roots_record_t>> record_allowing(const roots_records_t& records,
                                                                        const std::string& place, int place_folder,
                                                                        const act_request_t& r, const struct stat& st,
                                                                        int fd, const asker_t& asker) {
    struct stat folder;
    if (::fstat(place_folder, &folder) != 0)
        return boost::none;
    boost::optional<std::string> digest;
    const boost::optional<file_identity_t> seen = file_identity_t::of(fd);
    for (auto& named : records.of_path(place)) {
        const roots_record_t& record = named.second;
        if (!took_from(record, folder, r))
            continue;
        bool held = false;
        if (record.uid == asker.uid) {
            if (!digest)
                digest = digest_of(fd);
            held = st.st_uid == asker.uid && record.digest == *digest;
        } else {
            // A backup of version 1 names no file root made: the file its
            // owner's as root left it, whose content the restore checks as
            // it copies it, is the only one it takes. Root's copy is
            // compared whole: no file made at its inode number is it.
            const bool made = record.made ? seen && seen->kept_since(*record.made) : record.kind == act_kind_t::remove;
            held = made && st.st_nlink == 1 && st.st_uid == record.uid && st.st_gid == record.gid &&
                   (st.st_mode & 07777) == 0600;
        }
        if (held)
            return std::move(named);
    }
    return boost::none;
}

// The owner, group and permission bits, through the descriptor: the owner
// first, as a change of owner drops set-ID bits and capabilities; none of
// those either way.
void give(int fd, const act_request_t& r) {
    if (::fchown(fd, r.uid, r.gid) != 0)
        throw act_failure_t(act_step_t::owner, errno);
    if (::fchmod(fd, static_cast<mode_t>(r.mode & 01777)) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    drop_privileges(fd);
}

// The person's own file at the place root took it from, opened without
// following a link and only while it is the judged file, gets the group and
// mode root recorded of it, never a set-ID bit: only the content root took,
// at one name. A file of the person's making never becomes another user's
// or root's: whoever made it may still hold it open, or have an access
// control list entry on it.
file_identity_t give_back(const act_request_t& r, const asker_t& asker) {
    if (r.uid != asker.uid)
        unrecorded();
    roots_records_t records(asker.uid);
    const folder_entry_t entry = walk_to_entry(r.path);
    struct stat st;
    const unique_fd_t fd = open_judged(entry.folder.get(), entry.name, r.judged, st);
    if (st.st_nlink != 1)
        interfered();
    const auto record = record_allowing(records, r.path, entry.folder.get(), r, st, fd.get(), asker);
    if (!record)
        unrecorded();
    give(fd.get(), r);
    const boost::optional<file_identity_t> given = file_identity_t::of(fd.get());
    if (!given)
        throw act_failure_t(act_step_t::open, errno);
    records.drop(record->first);
    return *given;
}

// A file root took, from the person's folder back to its place. Another
// owner's goes back as a new file of root's making (restore_copy.h); the
// person's own is renamed, or copied whole and named there across two file
// systems, never over anything, readable by nobody but them until it is
// there, then given what root recorded of it.
file_identity_t restore(const act_request_t& r, const asker_t& asker, const act_names_t& names) {
    roots_records_t records(asker.uid);
    const folder_entry_t from = walk_to_entry(r.path);
    struct stat folder;
    if (::fstat(from.folder.get(), &folder) != 0)
        throw act_failure_t(act_step_t::walk, errno);
    if (folder.st_uid != asker.uid)
        interfered();
    struct stat st;
    const unique_fd_t stored = open_judged(from.folder.get(), from.name, r.judged, st);
    if (st.st_nlink != 1)
        interfered();
    const std::string place = r.to_folder + (r.to_folder.back() == '/' ? "" : "/") + r.to_name;
    const unique_fd_t to = walk_to_folder(r.to_folder);
    const auto record = record_allowing(records, place, to.get(), r, st, stored.get(), asker);
    if (!record)
        unrecorded();
    // Nothing is copied for a place that is taken (the restore is never over
    // anything), unless it holds the file an earlier restore cut short
    // named there, as root left it.
    struct stat at_place;
    if (::fstatat(to.get(), r.to_name.c_str(), &at_place, AT_SYMLINK_NOFOLLOW) == 0 &&
        !holds_placed(to.get(), r.to_name, record->second))
        throw act_failure_t(act_step_t::rename, EEXIST);
    if (record->second.uid != asker.uid) {
        stored_entry_t entry;
        entry.folder = from.folder.get();
        entry.name = from.name;
        entry.fd = stored.get();
        entry.identity = r.judged;
        return restore_copy(records, record->first, record->second, entry, to.get(), r.to_name, names);
    }
    move_options_t options;
    copy_owner_t owner;
    owner.uid = r.uid;
    owner.gid = r.gid;
    owner.mode = 0600;
    options.give_to = owner;
    options.keep_acl = true;
    const file_identity_t arrived = move_entry(r.path, r.judged, to.get(), r.to_name, options, names);
    step_reached("placed");
    const unique_fd_t placed(
        ::openat(to.get(), r.to_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const boost::optional<file_identity_t> now = placed.valid() ? file_identity_t::of(placed.get()) : boost::none;
    if (!now || !now->kept_since(arrived))
        throw act_failure_t(act_step_t::changed, 0);
    give(placed.get(), r);
    records.drop(record->first);
    const boost::optional<file_identity_t> given = file_identity_t::of(placed.get());
    if (!given)
        throw act_failure_t(act_step_t::open, errno);
    return *given;
}

} // namespace

file_identity_t perform(const act_request_t& r, const asker_t& asker, const act_names_t& names) {
    switch (r.kind) {
    case act_kind_t::give:
        return give_back(r, asker);
    case act_kind_t::restore:
        return restore(r, asker, names);
    case act_kind_t::replace:
    case act_kind_t::remove:
    case act_kind_t::move:
        break;
    }
    return act_on_judged(r, asker, names);
}

} // namespace fileact
