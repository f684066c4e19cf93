// Restoring a file from the store, and settling the restores an earlier run
// left under way.
//
// The file is at one place at every moment: in the store beside its
// information file, or at its place with the information file gone. It gets
// its recorded owner and mode (set-ID bits only as give() allows) while it
// is still in the store, through a descriptor of the stored file itself,
// and is then renamed to its place in one step: over nothing, or in
// exchange for the file the person agreed to have overwritten, which is then
// dropped from the name the stored file had.
// A store on another file system than the target gets a complete copy
// beside the target under a private name, renamed the same way; the stored
// file goes after. A record of the restore lies beside the entry from before
// the first change until the last one, so that the next start can tell on
// which side of the rename a restore cut short ended, and finish it or undo
// it.
#include "quarantine/quarantine.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/fs_error.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/read_capped.h"
#include "base/safe_write.h"
#include "fileact/act_failure.h"
#include "fileact/file_content.h"
#include "fileact/file_identity.h"
#include "fileact/private_name.h"
#include "fileact/unique_fd.h"
#include "quarantine/qu_diagnostics.h"
#include "quarantine/qu_meanwhile.h"
#include "quarantine/qu_whole_copy.h"
#include "quarantine/restore_record.h"

namespace pel {

namespace {

using fileact::unique_fd_t;

// Far above any real record; the bound only keeps a hostile file from
// taking the memory.
const std::size_t record_cap = 16u << 20;

std::string info_name_of(const std::string& stored) { return stored + "__file_info"; }

// The stored file itself, never a link put in its place: opened to be read,
// or, when its mode lets not even its owner read it, as a place only. The
// file the person chose (`chosen`, where given) and nothing else: anything
// else at its name, or nothing, is said of the entry, `name`.
unique_fd_t open_stored(const std::string& path, const std::string& name,
                        const boost::optional<fileact::file_identity_t>& chosen, struct stat& st) {
    unique_fd_t fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() && errno == EACCES)
        fd = unique_fd_t(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        const int err = errno;
        if (chosen && err == ENOENT)
            throw pel_error_t("", qu_gone_meanwhile(name));
        if (chosen && err == ELOOP)
            throw pel_error_t("", qu_replaced_meanwhile(name));
        fs::throw_system_error(err, gettext("cannot get information for file "), path);
    }
    if (!S_ISREG(st.st_mode)) {
        if (chosen)
            throw pel_error_t("", qu_replaced_meanwhile(name));
        throw std::runtime_error(gettext("is not a regular file"));
    }
    if (chosen) {
        const boost::optional<fileact::file_identity_t> found = fileact::file_identity_t::of(fd.get());
        if (found && *found != *chosen)
            throw pel_error_t("", qu_replaced_meanwhile(name));
    }
    return fd;
}

// The folder the target goes into, as a place for the calls that follow.
unique_fd_t open_folder(const std::string& target) {
    unique_fd_t fd(open(pel_utils::dir_name(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        fs::throw_system_error(errno, target);
    return fd;
}

int change_owner(int fd, uint32_t uid, uint32_t gid) {
    return fchownat(fd, "", uid, gid, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int change_mode(int fd, mode_t mode) {
    if (fchmod(fd, mode) == 0)
        return 0;
    if (errno != EBADF)
        return errno;
    // A descriptor opened as a place only: its name under /proc leads to the
    // file itself, not to any name it has.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return chmod(self.c_str(), mode) == 0 ? 0 : errno;
}

// Gives the open file the owner, the group and the permission bits of
// `mode`: the owner first, as a change of owner drops the set-user-ID bits a
// mode has just set. A change that fails is told, naming `named`, and the
// restore goes on.
//
// The set-user-ID and set-group-ID bits are given only by root, and only to
// a file that has the owner and group asked for. The person's file cannot
// be given another user's owner: with those bits it would be a program that
// runs with the person's rights for whoever may run it, in the store, while
// it is placed, and at its place for as long as root is not asked or does
// not answer. Root's own program gives owner and group back later, never
// those bits (fileact/act_request.h).
void give(int fd, uint32_t mode, uint32_t uid, uint32_t gid, const std::string& named) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    bool owner_changed = false;
    bool owner_given = uid == st.st_uid && gid == st.st_gid;
    if (!owner_given) {
        const int err = change_owner(fd, uid, gid);
        if (err != 0)
            qu_alert(std::string(gettext("cannot perform 'chown' for ")) + named + " - " + pel_utils::errno_text(err));
        owner_changed = err == 0;
        owner_given = owner_changed;
    }
    mode_t wanted = mode & 07777;
    if (!owner_given || geteuid() != 0)
        wanted &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (owner_changed || wanted != (st.st_mode & 07777)) {
        const int err = change_mode(fd, wanted);
        if (err != 0)
            qu_alert(std::string(gettext("cannot perform 'chmod' for ")) + named + " - " + pel_utils::errno_text(err));
    }
}

typedef fileact::file_identity_t identity_t;

pel_error_t replaced_meanwhile(const std::string& target) { return pel_error_t("", qu_replaced_meanwhile(target)); }

pel_error_t ours_replaced_meanwhile(const std::string& target) {
    return pel_error_t("", pel_utils::display_path(target) + " - " +
                               gettext("the file to restore was changed or replaced meanwhile"));
}

// Whether `now` is the copy the restore made beside its target, the record
// `record` says: the whole copy (compared by what a rename leaves as it
// was), or the copy at any moment since it was made, while it was being
// filled. That moves its size and times, so only its birth tells it, where
// the file system keeps one; elsewhere only the copy as it was made,
// nothing done to it yet.
bool restores_copy(const identity_t& now, const qu_restore_record_t& record) {
    if (record.placed && now.kept_since(*record.placed))
        return true;
    if (!record.copy || !now.same_file(*record.copy))
        return false;
    if (!record.copy->birth_kept)
        return now == *record.copy;
    return now.birth_kept && now.born_seconds == record.copy->born_seconds &&
           now.born_nanoseconds == record.copy->born_nanoseconds;
}

// One restore, from the first look at the stored file to the removal of its
// record.
class restore_run_t {
public:
    restore_run_t(qu_file_t& file, const boost::optional<identity_t>& chosen, const boost::optional<identity_t>& agreed,
                  const std::string& purpose, const std::function<void(const char*)>& step)
        : file_(file),
          stored_(file.current_path),
          target_(file.status.original_name),
          name_(pel_utils::base_name(target_)),
          record_path_(qu_restore_record_t::name_for(stored_)),
          step_(step),
          chosen_(chosen),
          agreed_(agreed) {
        record_.purpose = purpose;
        record_.replaced = agreed;
    }

    // Returns whether a file was replaced.
    bool run() {
        // An entry whose information file bears the record's name would lose
        // it to the record.
        if (fs::file_or_link_exists(qu_restore_record_t::namesake(stored_)))
            throw pel_error_t("", qu_restore_record_t::namesake(stored_) + " - " +
                                      gettext("is in the way of the record of the restore"));
        struct stat st;
        stored_fd_ = open_stored(stored_, pel_utils::base_name(stored_), chosen_, st);
        const boost::optional<identity_t> found = identity_t::of(stored_fd_.get());
        if (!found)
            fs::throw_system_error(errno, gettext("cannot get information for file "), stored_);
        folder_ = open_folder(target_);
        record_.status = file_.status;
        record_.status.quarantine_name = stored_;
        record_.stored = *found;
        record_.stored_mode = st.st_mode;
        record_.stored_uid = st.st_uid;
        record_.stored_gid = st.st_gid;
        record_.placed = record_.stored;
        write_record();
        step_("restore_marked");
        try {
            give(stored_fd_.get(), file_.status.mode, file_.status.uid, file_.status.gid, target_);
            step_("restore_mode_set");
            int err = place(AT_FDCWD, stored_);
            if (err == EXDEV) {
                // Another file system: the stored file stays as it was until
                // its copy is in place.
                give_back();
                copy_beside_target();
                err = place(folder_.get(), record_.staging);
            }
            if (err != 0)
                fs::throw_system_error(err, target_);
            step_("restore_placed");
            if (exchanged_)
                drop_replaced();
        } catch (...) {
            undo();
            throw;
        }
        finish();
        return replaced_any_;
    }

    // The file put at the target, as it was put there: the stored file
    // itself, or its whole copy.
    const identity_t& placed() const { return *record_.placed; }

private:
    void write_record() { pel_utils::safe_write_file(record_path_, record_.text(), 0600); }

    // Whether what lies at the target is the entry agreed to, compared
    // whole: a file written to since, or put at the inode the agreed one
    // freed, is another. Throws when it is another; false when nothing is
    // there any more.
    bool agreed_still_there() const {
        const boost::optional<identity_t> there = identity_t::entry_of(folder_.get(), name_);
        if (!there) {
            if (errno == ENOENT)
                return false;
            fs::throw_system_error(errno, target_);
        }
        if (*there != *agreed_)
            throw replaced_meanwhile(target_);
        return true;
    }

    // Renames the file (the stored one, or its whole copy) to the target:
    // in exchange for what lies there when a file may be replaced, else over
    // nothing. What is renamed is looked at right before: the very file the
    // record names as the one placed. Returns the errno of a failure, 0 when
    // done.
    int place(int from_dir, const std::string& from) {
        from_dir_ = from_dir;
        from_ = from;
        const boost::optional<identity_t> ours = identity_t::of(from_dir, from);
        if (!ours || !record_.placed || !ours->kept_since(*record_.placed))
            throw ours_replaced_meanwhile(target_);
        const int folder = folder_.get();
        // The look right before the exchange; after it, drop_replaced sees
        // that what was taken out is the entry looked at.
        if (agreed_ && agreed_still_there()) {
            if (renameat2(from_dir, from.c_str(), folder, name_.c_str(), RENAME_EXCHANGE) == 0) {
                exchanged_ = true;
                replaced_any_ = true;
                return 0;
            }
            if (errno == EINVAL || errno == ENOSYS) {
                // A file system without the exchange: the rename over it
                // right after another look that found the entry agreed to.
                if (!agreed_still_there())
                    return place_over_nothing(from_dir, from);
                if (renameat(from_dir, from.c_str(), folder, name_.c_str()) != 0)
                    return errno;
                replaced_any_ = true;
                return 0;
            }
            // Gone meanwhile: nothing is in the way any more.
            if (errno != ENOENT)
                return errno;
        }
        return place_over_nothing(from_dir, from);
    }

    int place_over_nothing(int from_dir, const std::string& from) {
        const int folder = folder_.get();
        if (renameat2(from_dir, from.c_str(), folder, name_.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        struct stat st;
        if (fstatat(folder, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        return renameat(from_dir, from.c_str(), folder, name_.c_str()) == 0 ? 0 : errno;
    }

    // The exchange put the replaced file where ours was: it goes, when it is
    // the file agreed to; anything else gets its own name back.
    void drop_replaced() {
        const boost::optional<identity_t> taken = identity_t::entry_of(from_dir_, from_);
        if (!taken || !taken->kept_since(*agreed_)) {
            renameat2(from_dir_, from_.c_str(), folder_.get(), name_.c_str(), RENAME_EXCHANGE);
            exchanged_ = false;
            replaced_any_ = false;
            throw replaced_meanwhile(target_);
        }
        if (unlinkat(from_dir_, from_.c_str(), 0) != 0)
            qu_alert(std::string(gettext("cannot remove ")) + from_ + " - " + pel_utils::errno_text(errno));
        step_("restore_old_dropped");
    }

    // A copy beside the target, under a private name. Its name is on record
    // before anything has it, its identity as it is made before any of its
    // content, and again once it is whole, before it is renamed: the next
    // start removes only the very file made here, at whatever moment the
    // program ended, never another put at its name or given its inode
    // number since.
    void copy_beside_target() {
        try {
            record_.staging = fileact::private_name();
            record_.placed = boost::none;
            write_record();
            step_("restore_copy_named");
            copy_ = fileact::create_exclusive(folder_.get(), record_.staging);
            const int copy = copy_.get();
            const boost::optional<identity_t> made = identity_t::of(copy);
            if (!made)
                throw fileact::act_failure_t(fileact::act_step_t::create, errno);
            record_.copy = made;
            write_record();
            step_("restore_copy_recorded");
            // The times the store kept, taken before the copy reads the
            // stored file: the copy gets them before it has the file's name,
            // as a rename on one file system keeps them.
            struct stat stored;
            if (fstat(stored_fd_.get(), &stored) != 0)
                throw fileact::act_failure_t(fileact::act_step_t::read, errno);
            copy_pieces(stored_fd_.get(), copy, target_, target_, [this] { step_("restore_copy_piece_written"); });
            // What was read is the stored file as found, not one written to
            // meanwhile.
            const boost::optional<identity_t> read = identity_t::of(stored_fd_.get());
            if (!read || !read->kept_since(record_.stored))
                throw ours_replaced_meanwhile(target_);
            const struct timespec times[2] = {stored.st_atim, stored.st_mtim};
            if (futimens(copy, times) != 0)
                throw fileact::act_failure_t(fileact::act_step_t::write, errno);
            fileact::sync_file(copy);
            give(copy, file_.status.mode, file_.status.uid, file_.status.gid, target_);
            const boost::optional<identity_t> whole = identity_t::of(copy);
            if (!whole)
                throw fileact::act_failure_t(fileact::act_step_t::write, errno);
            record_.placed = whole;
            write_record();
        } catch (const fileact::act_failure_t& e) {
            // The person asked for the target and knows nothing of our name.
            fs::throw_system_error(e.error() != 0 ? e.error() : EIO, target_);
        }
        step_("restore_copied");
    }

    // The stored file as the restore found it.
    void give_back() { give(stored_fd_.get(), record_.stored_mode, record_.stored_uid, record_.stored_gid, stored_); }

    // Our copy goes where its name still holds it: the file still open here,
    // as it is now.
    void undo() {
        if (copy_.valid()) {
            const boost::optional<identity_t> there = identity_t::of(folder_.get(), record_.staging);
            const boost::optional<identity_t> held = identity_t::of(copy_.get());
            if (there && held && *there == *held)
                unlinkat(folder_.get(), record_.staging.c_str(), 0);
        }
        give_back();
        unlink(record_path_.c_str());
    }

    void finish() {
        file_.current_path = target_;
        if (!record_.staging.empty()) {
            // The stored file goes only as the file the restore copied.
            const boost::optional<identity_t> there = identity_t::of(stored_);
            if (there && there->kept_since(record_.stored) && unlink(stored_.c_str()) != 0 && errno != ENOENT) {
                // A stored file that cannot go keeps its information: it
                // stays listed with its origin instead of as a file of
                // unknown origin.
                qu_alert(std::string(gettext("cannot remove ")) + stored_ + " - " + pel_utils::errno_text(errno));
                unlink(record_path_.c_str());
                return;
            }
            step_("restore_stored_dropped");
        }
        // Whatever another program put at the stored file's name keeps the
        // information it is listed with.
        if (!fs::file_or_link_exists(stored_))
            unlink(info_name_of(stored_).c_str());
        step_("restore_record_dropped");
        unlink(record_path_.c_str());
    }

    qu_file_t& file_;
    const std::string stored_;
    const std::string target_;
    const std::string name_;
    const std::string record_path_;
    const std::function<void(const char*)> step_;
    // The stored file the person chose; none: whatever is at its name.
    const boost::optional<identity_t> chosen_;
    qu_restore_record_t record_;
    unique_fd_t stored_fd_;
    unique_fd_t folder_;
    // The copy beside the target, once made.
    unique_fd_t copy_;
    // What lay at the target when the person agreed to have it replaced;
    // none: nothing may be.
    const boost::optional<identity_t> agreed_;
    // Where the file was renamed from.
    int from_dir_ = AT_FDCWD;
    std::string from_;
    bool exchanged_ = false;
    bool replaced_any_ = false;
};

// A file beside the target that the start does not take for the restore's
// copy: it stays.
std::string not_the_copy(const std::string& stored, const std::string& at) {
    return std::string(gettext("cannot settle the restore of ")) + pel_utils::display_path(stored) + " - " +
           pel_utils::display_path(at) + " - " + gettext("is no file the restore is known to have made") + " - " +
           gettext("it is left as it is");
}

// A record of an earlier version: it names the files by device and inode
// alone, which a new file at a freed inode shares. Whatever is where, it
// stays: the entry in the Quarantine where its file is still there.
std::string of_an_earlier_version(const std::string& stored) {
    return std::string(gettext("cannot settle the restore of ")) + pel_utils::display_path(stored) + " - " +
           gettext(
               "its record, of an earlier version, names the restore's files by their inode numbers alone, "
               "which another file may have taken since") +
           " - " + gettext("nothing was done");
}

// What lies at `name` of the open folder, of any kind; none where nothing
// does or the folder could not be opened.
boost::optional<identity_t> entry_at(const unique_fd_t& folder, const std::string& name) {
    if (!folder.valid())
        return boost::none;
    return identity_t::entry_of(folder.get(), name);
}

// The very file the restore placed, written to since: the same file, born
// when it was. Only where the file system keeps birth times: elsewhere the
// time that stands in for it moves with every write, and a new file at the
// inode the placed one freed could not be told from it.
bool placed_and_written_since(const identity_t& now, const identity_t& placed) {
    return now.same_file(placed) && placed.birth_kept && now.birth_kept && now.born_seconds == placed.born_seconds &&
           now.born_nanoseconds == placed.born_nanoseconds;
}

// How the start settled a cut restore, for what it tells.
struct settlement_t {
    bool finished = false;
    // The file at the target replaced the one the person agreed to have
    // overwritten, and that one is gone.
    bool replaced = false;
    // What is told after the restore's own line.
    std::string note;
};

// The restore was cut once its file had reached its place, and the person
// changed what is there since: what it took the place of may be what they
// meant to keep, and is kept where the exchange put it, in the Quarantine as
// a backup of the place (the store's mode, an entry whose information says
// what it is, never the threat's) or beside the place under the restore's
// private name; the note says where. Anything but a regular file there holds
// no content of theirs: it goes as the restore would have taken it.
std::string keep_replaced(const std::string& stored, const std::string& target, const std::string& staging,
                          const std::function<void(const qu_file_t&)>& store_backup) {
    const std::string at = staging.empty() ? stored : pel_utils::dir_name(target) + "/" + staging;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0)
        return std::string();
    if (!S_ISREG(st.st_mode)) {
        unlink(at.c_str());
        return std::string();
    }
    const std::string kept = std::string(" - ") + gettext("the file it replaced is kept");
    if (!staging.empty())
        return kept + " " + gettext("at") + " " + pel_utils::display_path(at);
    qu_file_t backup;
    backup.current_path = stored;
    backup.status.time = ::time(nullptr);
    backup.status.arrival = backup.status.time;
    backup.status.quarantine_name = stored;
    backup.status.original_name = target;
    backup.status.mode = st.st_mode;
    backup.status.uid = st.st_uid;
    backup.status.gid = st.st_gid;
    backup.status.state = "temp";
    try {
        store_backup(backup);
    } catch (const std::exception& e) {
        return kept + " " + gettext("at") + " " + pel_utils::display_path(at) + " - " + e.what();
    }
    return kept + " " + gettext("in the Quarantine, as a backup named") + " " +
           pel_utils::display_path(pel_utils::base_name(stored));
}

// Finishes or undoes the restore the record at `path` tells of. Every file
// is acted on only as the very file the record names by its identity: the
// target's file as the one the restore placed there, the copy beside the
// target (under a private name of ours) as the one it made, what it took out
// of the target as what the person agreed to have replaced, the stored file
// as the one it found. Anything else stays, and `not_done` tells it where
// the restore would have acted on it; a restore it undoes, or cannot tell
// the end of, is told there too. A record of an earlier version, which
// names the files by device and inode alone, is acted on in no way but its
// removal, and `not_done` tells it. `store_backup` writes the information
// of a file the store keeps as a backup.
settlement_t settle(const std::string& path, const qu_restore_record_t& record,
                    const std::function<void(const std::string&)>& not_done,
                    const std::function<void(const qu_file_t&)>& store_backup) {
    const auto tell = [&not_done](const std::string& text) {
        if (not_done)
            not_done(text);
    };
    settlement_t out;
    const std::string stored = qu_restore_record_t::stored_of(path);
    if (!record.identified) {
        tell(of_an_earlier_version(stored));
        unlink(path.c_str());
        return out;
    }
    const std::string& target = record.status.original_name;
    const std::string staging =
        record.staging.empty() ? std::string() : pel_utils::dir_name(target) + "/" + record.staging;
    // The target's folder, opened once: what is looked at beside the target
    // is removed in that very folder.
    const unique_fd_t folder(open(pel_utils::dir_name(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A name that is none of ours (no restore made it): whatever is there
    // is the person's.
    if (!staging.empty() && !fileact::is_private_name(record.staging)) {
        if (entry_at(folder, record.staging))
            tell(not_the_copy(stored, staging));
        unlink(path.c_str());
        return out;
    }
    const boost::optional<identity_t> at_target = entry_at(folder, pel_utils::base_name(target));
    const bool as_placed = record.placed && at_target && at_target->kept_since(*record.placed);
    // What the exchange took out of the target, where the exchange put it:
    // the stored file's name, or the copy's beside the target. Found there,
    // it proves the file reached its place, whatever became of it since.
    boost::optional<identity_t> taken;
    if (record.replaced)
        taken = staging.empty() ? identity_t::entry_of(stored) : entry_at(folder, record.staging);
    const bool exchanged = taken && taken->kept_since(*record.replaced);
    out.finished =
        as_placed || exchanged || (record.placed && at_target && placed_and_written_since(*at_target, *record.placed));
    const std::string name = pel_utils::display_path(pel_utils::base_name(stored));
    if (out.finished) {
        if (exchanged && !as_placed) {
            out.note = keep_replaced(stored, target, record.staging, store_backup);
        } else if (exchanged) {
            // What the exchange took out of the target goes.
            if (staging.empty())
                unlink(stored.c_str());
            else
                unlinkat(folder.get(), record.staging.c_str(), 0);
        } else if (taken && !staging.empty()) {
            tell(not_the_copy(stored, staging));
        }
        out.replaced = record.replaced && out.note.empty();
        // The stored file a copy was made of goes.
        if (!staging.empty()) {
            const boost::optional<identity_t> there = identity_t::of(stored);
            if (there && there->kept_since(record.stored))
                unlink(stored.c_str());
        }
        if (!fs::file_or_link_exists(stored))
            unlink(info_name_of(stored).c_str());
        qu_info(std::string(gettext("finished the restore of ")) + stored + " " + gettext("to") + " " + target);
    } else {
        // Our copy, whole or not, goes; the stored file gets back the owner
        // and mode it had in the store.
        if (!staging.empty()) {
            if (const boost::optional<identity_t> there = entry_at(folder, record.staging)) {
                if (restores_copy(*there, record))
                    unlinkat(folder.get(), record.staging.c_str(), 0);
                else
                    tell(not_the_copy(stored, staging));
            }
        }
        const unique_fd_t fd(open(stored.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const boost::optional<identity_t> there = fd.valid() ? identity_t::of(fd.get()) : boost::none;
        if (there && there->kept_since(record.stored)) {
            give(fd.get(), record.stored_mode, record.stored_uid, record.stored_gid, stored);
            qu_info(std::string(gettext("undid the restore of ")) + stored + " " + gettext("to") + " " + target);
            tell(std::string(gettext("cannot restore ")) + name + " " + gettext("to") + " " +
                 pel_utils::display_path(target) + " - " + gettext("the program was ended before it was done") + " - " +
                 gettext("it is in the Quarantine as before"));
        } else {
            tell(std::string(gettext("cannot settle the restore of ")) + pel_utils::display_path(stored) + " " +
                 gettext("to") + " " + pel_utils::display_path(target) + " - " +
                 gettext("its file is neither in the Quarantine nor at its place as the restore put it there") + " - " +
                 gettext("nothing was done"));
        }
    }
    unlink(path.c_str());
    return out;
}

void refuse_unrestorable(const qu_file_t& file) {
    if (file.status.original_name.empty())
        throw std::runtime_error(gettext("unknown original name"));
    if (file.current_path.empty() || file.current_path == file.status.original_name)
        throw std::invalid_argument(gettext("the file is not in the quarantine: ") + file.status.original_name);
}

} // namespace

bool quarantine_t::restore(qu_file_t& file) {
    boost::optional<fileact::file_identity_t> there = fileact::file_identity_t::entry_of(file.status.original_name);
    if (there && S_ISDIR(there->kind))
        there = boost::none;
    return restore(file, there);
}

bool quarantine_t::restore(qu_file_t& file, const boost::optional<fileact::file_identity_t>& replaced,
                           const std::string& purpose) {
    refuse_unrestorable(file);
    return restore_run_t(file, boost::none, replaced, purpose, [this](const char* name) { step(name); }).run();
}

bool quarantine_t::restore(qu_file_t& file, const fileact::file_identity_t& chosen,
                           const boost::optional<fileact::file_identity_t>& replaced, const std::string& purpose,
                           fileact::file_identity_t& placed) {
    refuse_unrestorable(file);
    restore_run_t run(file, chosen, replaced, purpose, [this](const char* name) { step(name); });
    const bool replaced_any = run.run();
    placed = run.placed();
    return replaced_any;
}

std::vector<quarantine_t::settled_restore_t>
quarantine_t::settle_restores(const std::function<void(const std::string&)>& not_done) {
    std::vector<settled_restore_t> settled;
    std::vector<std::string> paths;
    try {
        paths = fs::get_file_list(directory_);
    } catch (const std::exception&) {
        // No store yet: nothing was under way.
        return settled;
    }
    for (const std::string& path : paths) {
        if (!qu_restore_record_t::is_record_name(pel_utils::base_name(path)))
            continue;
        try {
            std::string text;
            if (!pel_utils::read_file_capped(path, record_cap, text))
                continue;
            const qu_restore_record_t record = qu_restore_record_t::read(text);
            const settlement_t settlement = settle(path, record, not_done, [this](const qu_file_t& backup) {
                create_info_file(backup);
                apply_store_rights(backup.current_path);
            });
            if (!settlement.finished)
                continue;
            settled_restore_t done;
            done.file.status = record.status;
            done.file.status.quarantine_name = qu_restore_record_t::stored_of(path);
            done.file.current_path = record.status.original_name;
            done.purpose = record.purpose;
            done.replaced = settlement.replaced;
            done.note = settlement.note;
            settled.push_back(done);
        } catch (const std::exception& e) {
            // An entry's own information file of that name, or a record
            // that cannot be read: left as it is.
            qu_alert(std::string(gettext("cannot settle the restore of ")) + path + " - " + e.what());
        }
    }
    return settled;
}

} // namespace pel
