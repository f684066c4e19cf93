#include "threats/action_judgement.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

#include <boost/optional.hpp>

#include "base/display_name.h"
#include "base/path_utils.h"
#include "base/values.h"
#include "fileact/act_failure.h"
#include "fileact/act_report.h"
#include "fileact/folder_walk.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "fileact/xattr_copy.h"
#include "log/pel_log.h"
#include "quarantine/qu_file.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/file_act_paths.h"
#include "threats/file_identity.h"
#include "threats/kept_copies.h"
#include "threats/left_scratch_files.h"
#include "threats/other_names.h"
#include "threats/own_folder.h"
#include "threats/pel_actions.h"
#include "threats/unstorable_copy.h"

namespace pel_actions {

namespace {

using fileact::act_kind_t;
using pel::file_identity_t;

// What is at the action's path now, as the person sees it.
enum class at_path_t {
    // The judged file, with the content it was judged with.
    judged,
    // The judged file written to since.
    written,
    // Another file, or something that is no regular file.
    other,
    none,
    // The person cannot look (a folder on the way they may not search).
    unknown,
};

const char* refusal_of(act_kind_t kind) {
    switch (kind) {
    case act_kind_t::replace:
        return "cannot cure";
    case act_kind_t::move:
        return "cannot move file";
    case act_kind_t::restore:
        return "cannot restore";
    case act_kind_t::give:
        return "cannot give";
    case act_kind_t::remove:
        break;
    }
    return "cannot remove";
}

// Whether two open regular files hold the same bytes, read a piece at a
// time: what is held stays small whatever their size.
bool same_bytes(int a, int b) {
    std::vector<char> x(64 * 1024), y(64 * 1024);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(a, x.data(), x.size(), at);
        if (n < 0)
            return false;
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            const ssize_t m =
                ::pread(b, y.data() + got, static_cast<std::size_t>(n) - got, at + static_cast<off_t>(got));
            if (m <= 0)
                return false;
            got += static_cast<std::size_t>(m);
        }
        if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        if (n == 0) {
            char more;
            return ::pread(b, &more, 1, at) == 0;
        }
        at += n;
    }
}

class judge_t {
public:
    judge_t(action_record_t& r, const std::string& name, const act_evidence_t& ev)
        : r_(r), name_(name), ev_(ev), kind_(r.request.kind) {
        if (r_.as_root && !r_.roots.empty()) {
            try {
                report_ = fileact::parse_report(r_.roots);
            } catch (const std::exception& e) {
                // A report nobody but a process of the person's could have
                // written so: it proves nothing and names nothing.
                PEL_LOG(LOG_WARNING, r_.result.path << ": root's report: " << e.what());
            }
        }
        try {
            folder_ = fileact::walk_to_entry(r_.request.path).folder;
        } catch (const fileact::act_failure_t& e) {
            folder_error_ = e.error();
        }
        entry_ = pel_utils::base_name(r_.request.path);
    }

    told_t judge() {
        if (!ev_.not_begun.empty()) {
            keep_or_drop_backup(look());
            drop_moved_folder();
            return failure(ev_.not_begun);
        }
        // A give-back is said either way: whose the file is now.
        if (kind_ == act_kind_t::give)
            return judge_give();
        if (r_.as_root && ev_.cancelled) {
            drop_backup();
            drop_moved_folder();
            return told_t();
        }
        switch (kind_) {
        case act_kind_t::remove:
        case act_kind_t::give:
            return judge_remove();
        case act_kind_t::restore:
            return judge_restore();
        case act_kind_t::move:
            return judge_move();
        case act_kind_t::replace:
            break;
        }
        return judge_replace();
    }

private:
    // What the step said: the person's own in this process, or root's last
    // line.
    const fileact::act_outcome_t* said() const {
        if (ev_.own)
            return &*ev_.own;
        if (report_ && report_->outcome)
            return &*report_->outcome;
        return nullptr;
    }
    bool said_done() const { return said() && said()->done; }
    bool said_refused() const { return said() && !said()->done; }

    std::vector<std::string> asides() const {
        std::vector<std::string> names;
        if (!r_.aside.empty())
            names.push_back(r_.aside);
        if (report_)
            for (const std::string& n : report_->names.asides)
                names.push_back(n);
        return names;
    }
    std::vector<std::string> parts() const {
        std::vector<std::string> names;
        if (!r_.part.empty())
            names.push_back(r_.part);
        if (report_)
            for (const std::string& n : report_->names.parts)
                names.push_back(n);
        return names;
    }
    // The person's own step found the judged file at its private name, to be
    // unlinked.
    bool own_set() const { return r_.set; }

    const file_identity_t& judged() const { return r_.request.judged; }

    struct look_t {
        at_path_t at = at_path_t::unknown;
        boost::optional<file_identity_t> id;
    };

    look_t look() const {
        look_t now;
        if (!folder_.valid()) {
            now.at = folder_error_ == ENOENT ? at_path_t::none : at_path_t::unknown;
            return now;
        }
        now.id = file_identity_t::of(folder_.get(), entry_);
        if (now.id) {
            now.at = now.id->same_content(judged())
                         ? at_path_t::judged
                         : (now.id->same_file(judged()) ? at_path_t::written : at_path_t::other);
            return now;
        }
        if (errno == EINVAL)
            now.at = at_path_t::other;
        else
            now.at = errno == ENOENT ? at_path_t::none : at_path_t::unknown;
        return now;
    }

    boost::optional<file_identity_t> at_aside(const std::string& aside) const {
        if (!folder_.valid() || aside.empty())
            return boost::none;
        return file_identity_t::of(folder_.get(), aside);
    }

    std::string in_folder(const std::string& name) const {
        return pel_utils::display_path(pel_utils::dir_name(r_.result.path) + "/" + name);
    }

    // The record says what is about to be done before it is done: a kill
    // right after still finds it proven.
    void record(const char* what) {
        try {
            rewrite_action(name_, r_);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot record " << what << " of " << r_.result.path << ": " << e.what());
        }
    }

    // The judged file found at a private name goes; false when the person
    // may not remove it there (root left it in another user's folder).
    bool finish_unlink(const std::string& aside) {
        if (!r_.set) {
            r_.set = true;
            record("the removal");
        }
        if (::unlinkat(folder_.get(), aside.c_str(), 0) == 0 || errno == ENOENT)
            return true;
        PEL_LOG(LOG_WARNING, in_folder(aside) << ": " << std::strerror(errno));
        return false;
    }

    // Whatever else is at a private name goes back to the path, never over
    // anything; false when it stays where it is.
    bool put_back(const std::string& aside) {
        return ::renameat2(folder_.get(), aside.c_str(), folder_.get(), entry_.c_str(), RENAME_NOREPLACE) == 0;
    }

    // What the private names of the file's folder held.
    struct asides_t {
        // The judged file was at one.
        bool found = false;
        // ... and stays there: the person may not remove it.
        bool stays = false;
        // What the person could not remove or put back.
        std::string left;
    };

    // The private names of the file's folder: the judged file there goes,
    // anything else goes back.
    asides_t settle_asides() {
        asides_t out;
        for (const std::string& aside : asides()) {
            const boost::optional<file_identity_t> id = at_aside(aside);
            if (!id)
                continue;
            if (id->same_content(judged())) {
                out.found = true;
                if (!finish_unlink(aside)) {
                    out.stays = true;
                    out.left = aside;
                }
            } else if (!put_back(aside)) {
                out.left = aside;
            }
        }
        return out;
    }

    std::string left_text(const std::string& left) const {
        return left.empty() ? std::string()
                            : std::string(" - ") + gettext("the file is left at") + " " + in_folder(left);
    }

    // After an action that happened, what it left is its original.
    std::string original_left_text(const std::string& left) const {
        return left.empty() ? std::string()
                            : std::string(" - ") + gettext("the original is left at") + " " + in_folder(left);
    }

    // --- Root's word ---
    //
    // Root's report is in a file a process of the person's can write into
    // too: what it says is believed only where the files bear it out.

    // Root's last line said "done".
    bool roots_done() const { return r_.as_root && !ev_.own && said_done(); }
    // Root said "done" of the file `id` (device and inode).
    bool roots_done_of(const file_identity_t& id) const { return roots_done() && said()->done->same_file(id); }
    // Root's report says the judged file was found set aside, to be
    // unlinked.
    bool roots_set() const { return r_.as_root && report_ && report_->names.set; }
    // Root's "done" was said, and nothing proves it: set by the judgement
    // that looked.
    bool roots_done_unproven() const { return roots_done() && !believed_; }

    // Nothing but what root's action may leave is at the path: another file
    // there proves nothing of the judged file, which may be beside it under
    // another name. Where the person cannot look, root's word stands alone.
    static bool path_free(const look_t& now) { return now.at == at_path_t::none || now.at == at_path_t::unknown; }

    // Root's word that the judged file left its path, `left_as` naming what
    // "done" names then (the judged file for a remove, what arrived for a
    // move).
    bool roots_word_holds(const look_t& now, const file_identity_t& left_as) const {
        return (roots_done_of(left_as) || roots_set()) && path_free(now);
    }

    // The file at the path is the new file of root's cure, never the judged
    // file. Named by root's report, it must also have the judged file's
    // owner, which root's program gives its new file: a file a process of
    // the person's put there, and named in the report, is theirs.
    bool roots_new_file_placed(const look_t& now) const {
        const boost::optional<file_identity_t> new_file = made();
        if (!new_file || !now.id || !now.id->same_file(*new_file) || now.id->same_file(judged()))
            return false;
        if (r_.made)
            return true;
        struct stat st;
        return folder_.valid() && ::fstatat(folder_.get(), entry_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode) && st.st_ino == new_file->inode && st.st_uid == r_.uid;
    }

    // --- What is told ---

    // "its set-user-ID bit" and the like for the set-ID bits of a mode;
    // empty when it has none.
    static std::string set_id_bits(uint32_t mode) {
        const uint32_t bits = mode & (S_ISUID | S_ISGID);
        return bits == (S_ISUID | S_ISGID) ? gettext("its set-user-ID and set-group-ID bits")
               : bits == S_ISUID           ? gettext("its set-user-ID bit")
               : bits == S_ISGID           ? gettext("its set-group-ID bit")
                                           : "";
    }

    // What root's cure gave the new file none of, though the judged file
    // had it: the cured content came from the person's side.
    std::string left_off() const {
        if (!r_.as_root || kind_ != act_kind_t::replace)
            return std::string();
        std::string text = set_id_bits(r_.mode);
        if (r_.capabilities)
            text += (text.empty() ? "" : std::string(" ") + gettext("and") + " ") + gettext("its file capabilities");
        return text.empty() ? text : std::string(gettext("without")) + " " + text;
    }

    std::string done_words() const {
        const bool away = r_.as_root && ev_.at_start;
        switch (kind_) {
        case act_kind_t::replace:
            if (!left_off().empty())
                return (away ? std::string(gettext("cured while the program was not running")) + ", "
                             : std::string(gettext("cured")) + " ") +
                       left_off();
            return away ? gettext("cured while the program was not running") : gettext("cured");
        case act_kind_t::move:
            return away ? gettext("moved to Quarantine while the program was not running")
                        : gettext("moved to Quarantine");
        case act_kind_t::remove:
        case act_kind_t::give:
        case act_kind_t::restore:
            break;
        }
        return away ? gettext("removed while the program was not running") : gettext("removed");
    }

    std::string other_names() const {
        const std::string text = other_names_text(r_.others, kind_ == act_kind_t::replace);
        return text.empty() ? text : " - " + text;
    }

    std::string changed_text() const {
        return kind_ == act_kind_t::replace ? gettext("the file changed while it was being cured")
                                            : changed_since_found();
    }

    // Why the step did not act when nothing proves it did.
    std::string reason() const {
        if (said_refused())
            return act_reason(said()->step, said()->error, changed_text());
        // Root's program told names and never its end.
        if (r_.as_root && report_ && !report_->outcome)
            return gettext("the command run as root ended before it was done");
        if (ev_.at_start)
            return gettext("the program was ended before it was done");
        return roots_did_not();
    }

    std::string roots_did_not() const {
        switch (kind_) {
        case act_kind_t::replace:
            return gettext("the command run as root did not replace it");
        case act_kind_t::move:
            return gettext("the command run as root did not move it");
        case act_kind_t::give:
            return gettext("the command run as root did not give them");
        case act_kind_t::restore:
            return gettext("the command run as root did not put it back");
        case act_kind_t::remove:
            break;
        }
        return gettext("the command run as root did not remove it");
    }

    // Why nothing was done where the file is no longer as it was judged:
    // root's "done" that the files do not bear out is root's command not
    // having done it, whatever else came to the path.
    std::string reason_not_done(const look_t& now) const {
        if (roots_done_unproven())
            return roots_did_not();
        if (now.at == at_path_t::judged)
            return reason();
        return reason_when_changed(now);
    }

    // The reason where the judged file is no longer at its path as judged
    // and nothing proves the action moved it.
    std::string reason_when_changed(const look_t& now) const {
        if (said_refused())
            return act_reason(said()->step, said()->error, changed_text());
        if (now.at == at_path_t::unknown)
            return reason();
        return changed_text();
    }

    told_t done(kavex::ipc::action_status_t status, const std::string& left = "") {
        keep_backup(true);
        told_t told;
        told.type = pel::notify::info;
        told.text =
            pel_utils::display_path(r_.result.path) + " - " + done_words() + original_left_text(left) + other_names();
        told.status = status;
        return told;
    }

    told_t failure(const std::string& line) const {
        told_t told;
        told.type = pel::notify::errors;
        told.text = line;
        return told;
    }

    told_t not_done(const std::string& why, const look_t& now, const std::string& left = "") {
        keep_or_drop_backup(now);
        return failure(std::string(cannot(refusal_of(kind_), r_.result.path, why).what()) + left_text(left));
    }

    // --- The backup ---

    // The per-user temporary folder, opened on first need without following
    // a link (own_folder.h): what the record names in it is looked at,
    // stored and removed there, never through a link put at its name.
    const own_folder_t& tmp() const {
        if (!tmp_opened_) {
            tmp_opened_ = true;
            tmp_ = own_folder_t::tmp();
            tmp_error_ = tmp_.valid() ? 0 : errno;
        }
        return tmp_;
    }

    // A backup of ours: a scratch name in the temporary folder, a regular
    // file (it has its name only once whole); empty when there is none.
    std::string backup_name() const {
        if (r_.backup.empty() || !is_scratch_name(r_.backup) || !tmp().valid())
            return std::string();
        struct stat st;
        if (::fstatat(tmp().fd(), r_.backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return std::string();
        return r_.backup;
    }

    // `happened`: the action was done, and root's program, where it made
    // the backup, keeps its record of taking the file; otherwise that
    // record never allows a restore.
    void keep_backup(bool happened) const {
        const std::string name = backup_name();
        if (name.empty())
            return;
        const std::string path = tmp().path_of(name);
        // Taken in through the open folder.
        pel::qu_file_t stored = quarantine_record(tmp().reach(name));
        stored.status.state = "temp";
        stored.status.taken_by_root = happened && roots_take(r_);
        try {
            // Named on the record, as a moved file's: a store cut off is
            // finished at the next start, never made twice.
            quarantine().to_quarantine(
                stored, false,
                [this](const std::string& target) {
                    r_.quarantine = target;
                    rewrite_action(name_, r_);
                },
                r_.quarantine);
        } catch (const std::exception& e) {
            report_failure(std::string(gettext("cannot keep a backup of")) + " " +
                           pel_utils::display_path(r_.result.path) + " - " + tmp().told(e.what()) + " - " +
                           gettext("the copy is left at") + " " +
                           pel_utils::display_path(keep_copy(path, stored.status)));
        }
    }

    void drop_backup() const {
        const std::string name = backup_name();
        if (!name.empty())
            ::unlinkat(tmp().fd(), name.c_str(), 0);
    }

    // Dropped only while the judged file is at its path as it was: then the
    // copy holds nothing the person lacks.
    void keep_or_drop_backup(const look_t& now) const {
        if (now.at == at_path_t::judged)
            drop_backup();
        else
            keep_backup(false);
    }

    pel::qu_file_t quarantine_record(const std::string& at) const {
        pel::qu_file_t q;
        q.current_path = at;
        q.status.original_name = r_.result.path;
        q.status.time = std::time(nullptr);
        q.status.report = r_.result.report;
        q.status.mode = r_.mode;
        q.status.uid = r_.uid;
        q.status.gid = r_.gid;
        return q;
    }

    // --- Remove ---

    told_t judge_remove() {
        const asides_t asides = settle_asides();
        const look_t now = look();
        if (now.at == at_path_t::judged)
            return not_done(said_done() ? gettext("the command run as root did not remove it") : reason(), now,
                            asides.left);
        // The judged file found at its private name and not gone: not removed.
        if (asides.stays)
            return not_done(reason(), now, asides.left);
        believed_ = roots_word_holds(now, judged());
        const bool proven = asides.found || own_set() || (ev_.own && ev_.own->done) || believed_;
        if (proven)
            return done(kavex::ipc::action_status_removed);
        // Root's word with another file at the path: root removed the file
        // and another came after, or a process of the person's wrote that
        // word and put the file aside; nothing on disk tells which, and the
        // journal says no more than is known.
        if ((roots_done_of(judged()) || roots_set()) && now.at == at_path_t::other) {
            keep_or_drop_backup(now);
            return failure(pel_utils::display_path(r_.result.path) + " - " +
                           gettext("the command run as root says it removed it, and another file is at its path "
                                   "now"));
        }
        return not_done(reason_not_done(now), now, asides.left);
    }

    // --- Move ---

    // The folder the move puts the file in: one of the per-user temporary
    // folder, whatever the record says.
    std::string moved_folder() const { return reachable_tmp_dir() + "/" + moved_name(); }
    std::string moved_name() const { return pel_utils::base_name(r_.request.to_folder); }
    // What is told of the moved file's place.
    std::string moved_path() const { return moved_folder() + "/" + r_.request.to_name; }
    // The moved file as it is acted on: through the folder of the move
    // opened as a folder of the person's own, never through a link put at
    // its name (a record may be a process of the person's); empty when there
    // is no such folder.
    std::string moved_at() const {
        if (!moved_opened_) {
            moved_opened_ = true;
            if (kind_ == act_kind_t::move && is_moved_name(moved_name()) && tmp().valid())
                moved_ = tmp().folder(moved_name());
        }
        return moved_.valid() ? moved_.reach(r_.request.to_name) : std::string();
    }
    // The folder of the move is there but no folder of the person's own,
    // or the temporary folder itself is refused.
    bool moved_folder_refused() const {
        if (!moved_at().empty())
            return false;
        if (!tmp().valid())
            return tmp_error_ != ENOENT;
        struct stat st;
        return ::fstatat(tmp().fd(), moved_name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid());
    }

    // Only while empty, and only the folder itself.
    void drop_moved_folder() const {
        if (kind_ == act_kind_t::move && is_moved_name(moved_name()) && tmp().valid())
            ::unlinkat(tmp().fd(), moved_name().c_str(), AT_REMOVEDIR);
    }

    // A copy or a part of one written by the action itself, never through a
    // link.
    void drop_in_moved_folder(const std::string& name) const {
        if (moved_at().empty())
            return;
        struct stat st;
        if (::fstatat(moved_.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(moved_.fd(), name.c_str(), 0);
    }

    // The Quarantine holds the moved file under the name recorded before
    // its store began.
    bool store_finished() const {
        if (r_.quarantine.empty() || pel_utils::dir_name(r_.quarantine) != pel::values::quarantine())
            return false;
        const boost::optional<file_identity_t> stored = file_identity_t::of(r_.quarantine);
        // A file with other names is stored by the person as a copy, which
        // keeps its size and time of change, on one file system too.
        return stored && (holds_judged(*stored) || (!r_.as_root && copy_of_judged(*stored)));
    }

    told_t store(const std::string& left) {
        pel::qu_file_t record = quarantine_record(moved_at());
        record.status.taken_by_root = roots_take(r_);
        try {
            if (const boost::optional<std::string> why = unstorable())
                throw std::runtime_error(*why);
            quarantine().to_quarantine(
                record, false,
                [this](const std::string& target) {
                    r_.quarantine = target;
                    rewrite_action(name_, r_);
                },
                r_.quarantine);
            if (!file_identity_t::of(record.current_path))
                throw std::runtime_error(gettext("it is not in the Quarantine"));
        } catch (const std::exception& e) {
            // The line names the file, and where it waits for the next
            // start to store it.
            return failure(std::string(cannot("cannot move file", r_.result.path, moved_.told(e.what())).what()) +
                           " - " + gettext("the file is left at") + " " +
                           pel_utils::display_path(keep_copy(moved_path(), record.status)));
        }
        fileact::step_reached("stored");
        drop_moved_folder();
        return done(kavex::ipc::action_status_moved, left);
    }

    // What root's program moved out arrives the person's (their own file),
    // or as another user's copy of one name that only its owner may read
    // or write, with no set-ID bit and no capabilities; anything else (a
    // file root renamed and never gave, a copy a process of the person's
    // put there) the Quarantine never stores: its owner could write the
    // stored content through a name of theirs, or the person run it with
    // that owner's rights.
    bool fit_to_store() const {
        struct stat st;
        if (!r_.as_root)
            return true;
        if (moved_at().empty() || ::lstat(moved_at().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (st.st_uid == ::geteuid())
            return true;
        return (st.st_mode & 07177) == 0 && st.st_nlink == 1 &&
               ::lgetxattr(moved_at().c_str(), fileact::capability_attribute, nullptr, 0) < 0;
    }

    // Another user's file the person may not read cannot be copied by them
    // into a Quarantine on another file system.
    boost::optional<std::string> unstorable() const { return why_unstorable(moved_at()); }

    // Back at its path, never over anything; or where it is, told.
    told_t put_back_not_given() {
        if (folder_.valid() &&
            ::renameat2(AT_FDCWD, moved_at().c_str(), folder_.get(), entry_.c_str(), RENAME_NOREPLACE) == 0) {
            drop_moved_folder();
            return not_done(reason(), look());
        }
        return failure(std::string(cannot("cannot move file", r_.result.path, reason()).what()) + " - " +
                       gettext("the file is left at") + " " + pel_utils::display_path(moved_path()));
    }

    // What arrived in the moved folder, or is in the Quarantine, is the
    // judged file: the file itself, or a copy of it (across two file
    // systems, or root's copy of a file with other names, which its report
    // names as made) with its size and time of change.
    bool holds_judged(const file_identity_t& id) const {
        if (id.device != judged().device || roots_copy(id))
            return copy_of_judged(id);
        return id.same_file(judged());
    }
    bool roots_copy(const file_identity_t& id) const {
        const boost::optional<file_identity_t> copy = r_.as_root ? made() : boost::none;
        return copy && id.same_file(*copy) && !id.same_file(judged());
    }
    bool copy_of_judged(const file_identity_t& id) const {
        return id.size == judged().size && id.mtime_seconds == judged().mtime_seconds &&
               id.mtime_nanoseconds == judged().mtime_nanoseconds;
    }

    // Root said it moved the file, the judged file has left its path, and
    // the name it waits at in the folder of the move holds something else
    // than what root's "done" names (the person may have moved the file
    // away for a while): nothing is taken or put back through that name,
    // and the record stays until the file is there again (kept_copies.h).
    bool held_at_waiting_name(const boost::optional<file_identity_t>& arrived) const {
        if (!roots_done() || moved_at().empty() || moved_.look_at_file(r_.request.to_name) == ENOENT)
            return false;
        if (arrived && roots_done_of(*arrived))
            return false;
        const look_t now = look();
        return !(now.id && now.id->same_file(judged()));
    }

    told_t judge_move() {
        for (const std::string& part : parts())
            drop_in_moved_folder(part);
        // Nothing is taken through a folder of the move that is a link or
        // another user's: whatever it leads to stays where it is.
        if (moved_folder_refused())
            return failure(std::string(cannot("cannot move file", r_.result.path,
                                              pel_utils::display_path(moved_folder()) + " - " +
                                                  gettext("is a link or no folder of the program's own"))
                                           .what()));
        const boost::optional<file_identity_t> arrived =
            moved_at().empty() ? boost::none : file_identity_t::of(moved_at());
        if (held_at_waiting_name(arrived))
            return failure(pel_utils::display_path(r_.result.path) + " - " +
                           gettext("the command run as root says it moved it to") + " " +
                           pel_utils::display_path(moved_path()) + " - " + gettext("something else is there now") +
                           " - " + gettext("it is left as it is, and the file is looked for there at the next start"));
        if (!arrived) {
            if (store_finished()) {
                drop_moved_folder();
                return done(kavex::ipc::action_status_moved);
            }
            const asides_t asides = settle_asides();
            drop_moved_folder();
            const look_t now = look();
            return not_done(reason_not_done(now), now, asides.left);
        }
        // The judged file itself moved, or a copy of it made.
        const bool copied = arrived->device != judged().device || roots_copy(*arrived);
        if (!holds_judged(*arrived)) {
            // Something else was taken from the path, or copied: it goes
            // back, or, a copy, goes.
            if (!copied) {
                const fileact::unique_fd_t& from = folder_;
                const bool back = from.valid() && ::renameat2(AT_FDCWD, moved_at().c_str(), from.get(), entry_.c_str(),
                                                              RENAME_NOREPLACE) == 0;
                const look_t now = look();
                if (!back)
                    return failure(std::string(cannot("cannot move file", r_.result.path, changed_text()).what()) +
                                   " - " + gettext("the file is left at") + " " +
                                   pel_utils::display_path(moved_path()));
                drop_moved_folder();
                return not_done(changed_text(), now);
            }
            drop_in_moved_folder(r_.request.to_name);
            drop_moved_folder();
            const look_t now = look();
            return not_done(reason_not_done(now), now);
        }
        // What arrived counts once the original has left its path: a second
        // name of the file (a link a process of the person's made) or a copy
        // beside it is no move.
        const asides_t asides = settle_asides();
        const look_t now = look();
        const bool still_there = now.id && now.id->same_file(judged());
        if (!copied && !still_there && !fit_to_store())
            return put_back_not_given();
        if (!copied && !still_there)
            return store("");
        believed_ = roots_word_holds(now, *arrived);
        const bool proven = !copied || asides.found || own_set() || (ev_.own && ev_.own->done) || believed_;
        if (still_there || !proven || !fit_to_store()) {
            drop_in_moved_folder(r_.request.to_name);
            drop_moved_folder();
            return not_done(reason_not_done(now), now, asides.left);
        }
        return store(asides.stays ? asides.left : std::string());
    }

    // --- Give and restore ---
    //
    // What root gives back, or puts back, is the person's to look at: the
    // file at its place with the owner, group and mode asked for.

    // The place a restore puts the file, and a look at it.
    std::string place() const {
        return r_.request.to_folder + (!r_.request.to_folder.empty() && r_.request.to_folder.back() == '/' ? "" : "/") +
               r_.request.to_name;
    }

    bool given_as_asked(const std::string& at, const file_identity_t& file) const {
        struct stat st;
        return ::lstat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.device &&
               st.st_ino == file.inode && st.st_uid == r_.request.uid && st.st_gid == r_.request.gid &&
               (st.st_mode & 07777) == (r_.request.mode & 01777);
    }

    // Root's restore gave the group none of its permissions: a record of an
    // earlier version does not say whether an access control list gave them.
    bool given_without_group(const std::string& at, const file_identity_t& file) const {
        struct stat st;
        return (r_.request.mode & S_IRWXG) != 0 && ::lstat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_dev == file.device && st.st_ino == file.inode && st.st_uid == r_.request.uid &&
               st.st_gid == r_.request.gid && (st.st_mode & 07777) == (r_.request.mode & 01707);
    }

    std::string cannot_give(const std::string& why) const {
        return std::string(gettext("cannot give")) + " " + pel_utils::display_path(r_.result.path) + " " +
               gettext("back its owner and group") + " - " + why;
    }

    told_t judge_give() {
        if (given_as_asked(r_.result.path, judged())) {
            told_t told;
            told.type = pel::notify::info;
            told.text = pel_utils::display_path(r_.result.path) + " - " + gettext("its owner and group are given back");
            return told;
        }
        if (ev_.cancelled)
            return failure(cannot_give(gettext("the question for root's password was cancelled")));
        return failure(cannot_give(reason()));
    }

    // The set-ID bits the file had and is restored without.
    std::string set_id_left_off() const {
        const std::string bits = set_id_bits(r_.request.mode);
        return bits.empty() ? bits : std::string(" - ") + gettext("without") + " " + bits;
    }

    // The entry's information goes once its file is gone, and only an
    // information file of the Quarantine's.
    void drop_entry_information() const {
        const std::string stored = r_.request.path;
        if (pel_utils::dir_name(stored) != reachable_folder(pel::values::quarantine()))
            return;
        struct stat st;
        if (::lstat(stored.c_str(), &st) == 0)
            return;
        ::unlink((stored + "__file_info").c_str());
    }

    told_t judge_restore() {
        const std::string at = place();
        const boost::optional<file_identity_t> there = file_identity_t::of(at);
        const boost::optional<file_identity_t> copy = made();
        // The stored file itself renamed, or root's whole copy of it named.
        const bool placed =
            there && copy_of_judged(*there) && (there->same_file(judged()) || (copy && there->same_file(*copy)));
        settle_asides();
        const look_t stored = look();
        const std::string name = pel_utils::display_path(pel_utils::base_name(r_.request.path));
        if (!placed) {
            if (stored.at == at_path_t::judged || stored.at == at_path_t::written)
                return failure(
                    std::string(cannot("cannot restore", pel_utils::base_name(r_.request.path), reason()).what()));
            return failure(std::string(cannot("cannot restore", pel_utils::base_name(r_.request.path),
                                              gettext("it is no longer in the Quarantine"))
                                           .what()));
        }
        // Placed as a copy: the stored file goes as the restore would have
        // taken it.
        if (stored.at == at_path_t::judged && folder_.valid())
            ::unlinkat(folder_.get(), entry_.c_str(), 0);
        drop_entry_information();
        told_t told;
        told.type = pel::notify::info;
        told.text = name + " " + gettext("restored to") + " " + pel_utils::display_path(r_.result.path);
        if (given_as_asked(at, *there)) {
            told.text += set_id_left_off();
        } else if (given_without_group(at, *there)) {
            told.text += set_id_left_off() + " - " +
                         gettext(
                             "without the permissions of its group: root's record of it is of an earlier "
                             "version, which does not say what an access control list gave the group");
        } else {
            // Placed by root's program, which so ran and then did not say
            // it was done.
            told.type = pel::notify::errors;
            told.text += std::string(" - ") + gettext("its owner, group and mode are not given back") + " - " +
                         (said_refused() ? reason() : gettext("the command run as root ended before it was done"));
        }
        told.status = kavex::ipc::action_status_restored;
        return told;
    }

    // --- Cure ---

    // Whether the file at the path holds the content root's program was
    // given: the content file taken only under our scratch name in the
    // per-user temporary folder, a regular file of one link, ours.
    bool holds_content() const {
        const std::string& content = r_.request.content;
        if (content.empty() || !is_scratch_name(pel_utils::base_name(content)) || !tmp().valid() ||
            pel_utils::dir_name(content) != tmp().path() || !folder_.valid())
            return false;
        const fileact::unique_fd_t given(::openat(tmp().fd(), pel_utils::base_name(content).c_str(),
                                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        const fileact::unique_fd_t placed(
            ::openat(folder_.get(), entry_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat g, p;
        if (!given.valid() || !placed.valid() || ::fstat(given.get(), &g) != 0 || ::fstat(placed.get(), &p) != 0)
            return false;
        if (!S_ISREG(g.st_mode) || g.st_nlink != 1 || g.st_uid != ::geteuid() || !S_ISREG(p.st_mode) ||
            g.st_size != p.st_size)
            return false;
        return same_bytes(given.get(), placed.get());
    }

    boost::optional<file_identity_t> made() const {
        if (r_.made) {
            file_identity_t id;
            id.device = static_cast<dev_t>(r_.made->first);
            id.inode = static_cast<ino_t>(r_.made->second);
            return id;
        }
        if (report_ && report_->names.made)
            return report_->names.made;
        return boost::none;
    }

    told_t judge_replace() {
        if (r_.as_root)
            return judge_roots_replace();
        const boost::optional<file_identity_t> new_file = made();
        bool exchanged = false;
        std::string left;
        std::string copy_left;
        for (const std::string& aside : asides()) {
            const boost::optional<file_identity_t> id = at_aside(aside);
            if (!id)
                continue;
            if (id->same_content(judged())) {
                // The original, taken out by the exchange.
                exchanged = true;
                if (!finish_unlink(aside))
                    left = aside;
            } else if (new_file && id->same_file(*new_file)) {
                drop_unplaced(aside, copy_left);
            }
        }
        const look_t now = look();
        const bool placed = new_file && now.id && now.id->same_file(*new_file);
        const bool cured = exchanged || own_set() || (ev_.own && ev_.own->done) || placed;
        if (cured)
            return with_copy_left(done(kavex::ipc::action_status_cured, left), copy_left);
        return with_copy_left(not_done(reason_not_done(now), now, left), copy_left);
    }

    // The cure's own new file left at a private name is no "file" of the
    // person's: said as the copy it is.
    told_t with_copy_left(told_t told, const std::string& copy_left) const {
        if (!copy_left.empty())
            told.text += std::string(" - ") +
                         (r_.as_root ? gettext("the cured copy made as root is left at")
                                     : gettext("the cured copy is left at")) +
                         " " + in_folder(copy_left);
        return told;
    }

    // The new file, named and never put in place.
    void drop_unplaced(const std::string& aside, std::string& left) const {
        if (::unlinkat(folder_.get(), aside.c_str(), 0) != 0 && errno != ENOENT)
            left = aside;
    }

    // Root's cure always puts a new file at the path: it is believed only
    // where the file there is the new file root's report names, never while
    // the judged file is there, written to or not. The original found at a
    // private name goes only then; otherwise it goes back to its path.
    told_t judge_roots_replace() {
        const boost::optional<file_identity_t> new_file = made();
        const bool placed = roots_new_file_placed(look());
        bool exchanged = false;
        std::string left;
        std::string copy_left;
        for (const std::string& aside : asides()) {
            const boost::optional<file_identity_t> id = at_aside(aside);
            if (!id)
                continue;
            if (id->same_content(judged())) {
                // The original, taken out by the exchange, or set there by
                // someone else.
                if (placed) {
                    exchanged = true;
                    if (!finish_unlink(aside))
                        left = aside;
                } else if (!put_back(aside)) {
                    left = aside;
                }
            } else if (new_file && id->same_file(*new_file)) {
                drop_unplaced(aside, copy_left);
            }
        }
        if (placed) {
            if (said_done())
                believed_ = said()->done->same_file(*new_file);
            else if (!said_refused())
                believed_ = exchanged || roots_set() || holds_content();
        }
        const look_t now = look();
        if (believed_)
            return with_copy_left(done(kavex::ipc::action_status_cured, left), copy_left);
        return with_copy_left(not_done(reason_not_done(now), now, left), copy_left);
    }

    action_record_t& r_;
    const std::string name_;
    const act_evidence_t& ev_;
    const act_kind_t kind_;
    boost::optional<fileact::act_report_t> report_;
    fileact::unique_fd_t folder_;
    int folder_error_ = 0;
    std::string entry_;
    // Root's word was borne out by the files.
    bool believed_ = false;
    // The per-user temporary folder and the folder of a move, opened on
    // first need.
    mutable own_folder_t tmp_;
    mutable bool tmp_opened_ = false;
    mutable int tmp_error_ = 0;
    mutable own_folder_t moved_;
    mutable bool moved_opened_ = false;
};

} // namespace

told_t judge_action(action_record_t& record, const std::string& record_name, const act_evidence_t& evidence) {
    return judge_t(record, record_name, evidence).judge();
}

} // namespace pel_actions
