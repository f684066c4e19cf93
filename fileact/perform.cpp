// What root's program does for a request (act_request.h): each action on a
// judged file is on root's own record (roots_records.h) before its first
// step, with every name it takes told there first; a give or a restore
// happens only as such a record allows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fileact/act_failure.h"
#include "fileact/act_request.h"
#include "fileact/copy_entry.h"
#include "fileact/file_attributes.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/move_entry.h"
#include "fileact/remove_entry.h"
#include "fileact/replace_entry.h"
#include "fileact/roots_records.h"
#include "fileact/sha256.h"
#include "fileact/step_hook.h"

namespace fileact {

namespace {

// Something root's program was to use is not what the person made for it.
[[noreturn]] void interfered() { throw act_failure_t(act_step_t::interfered, 0); }

[[noreturn]] void unrecorded() { throw act_failure_t(act_step_t::unrecorded, 0); }

// The content's file, reached as any other path and never through a link:
// a regular file of one name, the asking person's, so that root copies
// nothing into the judged file that the person could not read.
void copy_content_of(const std::string& path, const asker_t& asker, int to) {
    const folder_entry_t entry = walk_to_entry(path);
    const unique_fd_t from(
        ::openat(entry.folder.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.valid())
        throw act_failure_t(act_step_t::read, errno);
    struct stat st;
    if (::fstat(from.get(), &st) != 0)
        throw act_failure_t(act_step_t::read, errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != asker.uid)
        interfered();
    copy_content(from.get(), to);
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
    recorded_action_t(roots_records_t& records, const roots_record_t& record, const act_names_t& told)
        : records_(records), record_(record), told_(told) {
        name_ = records_.add(record_);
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
            records_.rewrite(name_, record_);
            told_.linking(made);
        };
    }

    const act_names_t& names() const { return names_; }
    roots_record_t& record() { return record_; }
    // A copy's digest, taken once the copy is whole.
    void digest_copy(sha256_t* digest) { digest_ = digest; }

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

private:
    roots_records_t& records_;
    roots_record_t record_;
    const act_names_t told_;
    act_names_t names_;
    std::string name_;
    sha256_t* digest_ = nullptr;
};

// Replace, remove and move, on the judged file of the owner the command
// names.
file_identity_t act_on_judged(const act_request_t& r, const asker_t& asker, const act_names_t& told) {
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
    roots_record_t record;
    record.kind = r.kind;
    record.asker = asker.uid;
    record.path = r.path;
    record.folder_device = folder.st_dev;
    record.folder_inode = folder.st_ino;
    record.judged = r.judged;
    record.uid = st.st_uid;
    record.gid = st.st_gid;
    record.mode = st.st_mode & 07777;
    record.capabilities = has_capabilities(judged.get());
    recorded_action_t action(records, record, told);
    const act_names_t& names = action.names();
    sha256_t digest;
    switch (r.kind) {
    case act_kind_t::replace: {
        // The new content came from the person's side: it runs with nobody
        // else's rights.
        const file_identity_t made = replace_entry(
            r.path, r.judged, [&r, &asker](int to) { copy_content_of(r.content, asker, to); }, names, false);
        action.ended(false);
        return made;
    }
    case act_kind_t::move: {
        const unique_fd_t to = askers_folder(r.to_folder, asker);
        move_options_t options;
        options.give_to = arriving_owner(st, asker);
        // Another user's file is never renamed into the person's folder:
        // its copy arrives there whole, already unreadable to the person.
        options.copy = st.st_uid != asker.uid || st.st_nlink > 1;
        if (options.copy) {
            options.digest = &digest;
            action.digest_copy(&digest);
        } else {
            action.record().digest = digest_of(judged.get());
        }
        const file_identity_t arrived = move_entry(r.path, r.judged, to.get(), r.to_name, options, names);
        action.ended(true);
        return arrived;
    }
    case act_kind_t::remove:
        break;
    case act_kind_t::give:
    case act_kind_t::restore:
        throw act_failure_t(act_step_t::usage, EINVAL);
    }
    const bool backup = !r.to_folder.empty();
    if (backup) {
        // The backup, whole and its owner's (the person's only when the
        // file was), with the file's times, before anything is removed; its
        // name was the person's to record.
        const unique_fd_t to = askers_folder(r.to_folder, asker);
        copy_options_t options;
        options.give_to = arriving_owner(st, asker);
        options.keep_times = true;
        options.digest = &digest;
        copy_judged(entry.folder.get(), entry.name, r.judged, to.get(), r.to_name, options);
        action.record().digest = digest.hex();
    }
    remove_judged(entry.folder.get(), entry.name, r.judged, names);
    action.ended(backup);
    return r.judged;
}

// The record of root's own that took this content from `place`, in the very
// folder (`place_folder`, reached as the place's) it took it from, and says
// the owner, group and mode the request asks for; none when there is none.
boost::optional<std::string> record_allowing(const roots_records_t& records, const std::string& place, int place_folder,
                                             const act_request_t& r, const struct stat& st, int fd,
                                             const asker_t& asker) {
    const auto found = records.of_path(place);
    struct stat folder;
    if (found.empty() || ::fstat(place_folder, &folder) != 0)
        return boost::none;
    const std::string digest = digest_of(fd);
    for (const auto& named : found) {
        const roots_record_t& record = named.second;
        const bool took = record.done && !record.digest.empty() &&
                          (record.kind == act_kind_t::move || record.kind == act_kind_t::remove);
        // Held by the person since, or still its owner's as root left it.
        const bool held = st.st_uid == asker.uid || st.st_uid == record.uid;
        // Another folder put at its name since (by whoever may change its
        // parent) is not where root took the file from.
        const bool there = record.folder_device == folder.st_dev && record.folder_inode == folder.st_ino;
        if (took && held && there && record.digest == digest && record.uid == r.uid && record.gid == r.gid &&
            (record.mode & 01777) == (r.mode & 01777))
            return named.first;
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

// The file at the place root took it from, opened without following a link
// and only while it is the judged file, gets what root recorded of it,
// never a set-ID bit: only the content root took, at one name (other names
// would all change owner and mode, and a name the person gave it elsewhere
// would hand another user's file to whatever folder they chose).
file_identity_t give_back(const act_request_t& r, const asker_t& asker) {
    roots_records_t records(asker.uid);
    const folder_entry_t entry = walk_to_entry(r.path);
    struct stat st;
    const unique_fd_t fd = open_judged(entry.folder.get(), entry.name, r.judged, st);
    if (st.st_nlink != 1)
        interfered();
    const boost::optional<std::string> record =
        record_allowing(records, r.path, entry.folder.get(), r, st, fd.get(), asker);
    if (!record)
        unrecorded();
    give(fd.get(), r);
    const boost::optional<file_identity_t> given = file_identity_t::of(fd.get());
    if (!given)
        throw act_failure_t(act_step_t::open, errno);
    records.drop(*record);
    return *given;
}

// A file root took, from the person's folder back to its place: renamed, or
// copied whole and named there across two file systems, never over
// anything, readable by nobody but its owner until it is there, then given
// what root recorded of it.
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
    const boost::optional<std::string> record = record_allowing(records, place, to.get(), r, st, stored.get(), asker);
    if (!record)
        unrecorded();
    move_options_t options;
    copy_owner_t owner;
    owner.uid = r.uid;
    owner.gid = r.gid;
    owner.mode = 0600;
    options.give_to = owner;
    const file_identity_t arrived = move_entry(r.path, r.judged, to.get(), r.to_name, options, names);
    step_reached("placed");
    const unique_fd_t placed(
        ::openat(to.get(), r.to_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const boost::optional<file_identity_t> now = placed.valid() ? file_identity_t::of(placed.get()) : boost::none;
    if (!now || !now->same_file(arrived))
        throw act_failure_t(act_step_t::changed, 0);
    give(placed.get(), r);
    records.drop(*record);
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
