#include "fileact/restore_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/file_attributes.h"
#include "fileact/file_content.h"
#include "fileact/judged_entry.h"
#include "fileact/new_file.h"
#include "fileact/roots_own_file.h"
#include "fileact/sha256.h"
#include "fileact/step_hook.h"
#include "fileact/xattr_copy.h"

namespace fileact {

namespace {

bool has_acl(const std::vector<xattr_t>& xattrs) {
    for (const xattr_t& x : xattrs)
        if (x.first == acl_attribute)
            return true;
    return false;
}

bool has_acl(int fd) {
    for (const std::string& name : xattr_names(fd))
        if (name == acl_attribute)
            return true;
    return false;
}

// What the new file's extended attributes say besides the rest.
struct given_xattrs_t {
    // Who may do what is known: the access control list the original had,
    // or that it had none.
    bool acl_known = false;
    // The new file has an access control list.
    bool acl = false;
};

// The original's extended attributes, from where the record says they are;
// never the capabilities.
given_xattrs_t give_xattrs(int fd, const roots_record_t& record, int stored) {
    given_xattrs_t given;
    switch (record.xattrs_from) {
    case xattrs_source_t::record:
        set_xattrs(fd, record.xattrs);
        given.acl_known = true;
        given.acl = has_acl(record.xattrs);
        break;
    case xattrs_source_t::stored:
        copy_xattrs(stored, fd, false, true);
        given.acl_known = true;
        given.acl = has_acl(stored);
        break;
    case xattrs_source_t::stored_but_acl: {
        // The record dropped the list only with every other attribute,
        // which the stored file then holds (a security label is the
        // system's, not the original's).
        const std::vector<std::string> names = xattr_names(stored);
        given.acl_known = std::all_of(names.begin(), names.end(),
                                      [](const std::string& name) { return name.rfind("security.", 0) == 0; });
        copy_xattrs(stored, fd, false, false);
        break;
    }
    case xattrs_source_t::none:
        break;
    }
    return given;
}

// The new file root made at its private name, at any step of its filling:
// root's from its making, then the recorded owner's, which no file of the
// person's is. Its size and times move as it is filled: its birth tells it
// from a new file at its inode number, where the file system keeps one.
bool is_placing(const struct statx& at, const roots_record_t& record) {
    const boost::optional<file_identity_t> id = file_identity_t::of(at);
    if (!id || !(at.stx_mask & STATX_UID) || (at.stx_uid != 0 && at.stx_uid != record.uid))
        return false;
    if (!record.placing)
        return at.stx_uid == 0 && at.stx_size == 0;
    const file_identity_t& made = *record.placing;
    return id->same_file(made) && (!made.birth_kept || (id->birth_kept && id->born_seconds == made.born_seconds &&
                                                        id->born_nanoseconds == made.born_nanoseconds));
}

} // namespace

void drop_placing(int place, const roots_record_t& record) {
    if (record.placing_name.empty())
        return;
    struct statx at;
    if (::statx(place, record.placing_name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                file_identity_t::statx_mask, &at) == 0 &&
        is_placing(at, record))
        ::unlinkat(place, record.placing_name.c_str(), 0);
}

bool holds_placed(int place, const std::string& name, const roots_record_t& record) {
    return record.placing && is_roots_own(place, name, *record.placing, record.uid);
}

namespace {

// The new file has its name at the place: the record is spent, whoever
// removes the stored entry and whenever. The entry goes here while its name
// still holds root's own file; anything else at its name stays.
file_identity_t finish(roots_records_t& records, const std::string& record_name, const stored_entry_t& stored,
                       const file_identity_t& placed) {
    if (entry_is(stored.folder, stored.name, stored.identity))
        ::unlinkat(stored.folder, stored.name.c_str(), 0);
    step_reached("restore stored removed");
    records.drop(record_name);
    return placed;
}

// Content, attributes, mode and time of the new file, each from the stored
// entry or the record, never from the folder: whole and given before it has
// a name at the place.
file_identity_t fill(int fd, const roots_record_t& record, const stored_entry_t& stored) {
    make_private(fd, record.uid, record.gid);
    step_reached("restore private");
    sha256_t digest;
    if (::lseek(stored.fd, 0, SEEK_SET) != 0)
        throw act_failure_t(act_step_t::read, errno);
    copy_content(stored.fd, fd, &digest);
    if (digest.hex() != record.digest)
        throw act_failure_t(act_step_t::changed, 0);
    step_reached("restore copied");
    const given_xattrs_t given = give_xattrs(fd, record, stored.fd);
    // After the list, which sets the group bits. Where nothing says whether
    // a list gave the group bits their meaning (its mask), the group gets
    // none: never what a list denied it.
    mode_t mode = static_cast<mode_t>(record.mode & 01777);
    if (!given.acl_known)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    if (::fchmod(fd, mode) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(record.judged.mtime_seconds);
    times[1].tv_nsec = record.judged.mtime_nanoseconds;
    if (::futimens(fd, times) != 0)
        throw act_failure_t(act_step_t::write, errno);
    check_given(fd, record.uid, record.gid, mode, given.acl);
    sync_file(fd);
    const boost::optional<file_identity_t> whole = file_identity_t::of(fd);
    if (!whole)
        throw act_failure_t(act_step_t::write, errno);
    return *whole;
}

} // namespace

file_identity_t restore_copy(roots_records_t& records, const std::string& record_name, roots_record_t record,
                             const stored_entry_t& stored, int place, const std::string& name,
                             const act_names_t& names) {
    const boost::optional<file_identity_t> there = file_identity_t::of(place, name);
    const bool placed = there && holds_placed(place, name, record);
    drop_placing(place, record);
    // Cut after its new file got its name: that file is the restore.
    if (placed) {
        names.linking(*record.placing);
        return finish(records, record_name, stored, *there);
    }
    // Cut before the name, or never begun: from the start.
    record.placing.reset();
    record.placing_name.clear();
    new_file_t file = create_new_file(place, name, [&](const std::string& part) {
        record.placing_name = part;
        records.rewrite(record_name, record);
        names.part_chosen(part);
    });
    step_reached("restore made");
    boost::optional<file_identity_t> whole;
    try {
        if (!file.part.empty()) {
            record.placing = file_identity_t::of(file.fd.get());
            if (!record.placing)
                throw act_failure_t(act_step_t::create, errno);
            records.rewrite(record_name, record);
        }
        whole = fill(file.fd.get(), record, stored);
        record.placing = whole;
        records.rewrite(record_name, record);
        names.linking(*whole);
        step_reached("restore recorded");
        name_new_file(file, place, name, *whole);
    } catch (...) {
        // Nothing of it has a name at the place: a later restore begins anew.
        drop_part(file, place);
        if (record.placing || !record.placing_name.empty()) {
            record.placing.reset();
            record.placing_name.clear();
            try {
                records.rewrite(record_name, record);
            } catch (const act_failure_t&) {
                // The next restore finds nothing of it and begins anew all
                // the same.
            }
        }
        throw;
    }
    step_reached("restore named");
    return finish(records, record_name, stored, *whole);
}

} // namespace fileact
