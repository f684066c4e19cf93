#include "threats/action_judgement.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <sys/stat.h>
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
#include "log/pel_log.h"
#include "quarantine/qu_file.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/file_act_paths.h"
#include "threats/file_identity.h"
#include "threats/left_scratch_files.h"
#include "threats/pel_actions.h"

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

std::string in_tmp(const std::string& name) { return reachable_tmp_dir() + "/" + name; }

const char* refusal_of(act_kind_t kind) {
    switch (kind) {
    case act_kind_t::replace:
        return "cannot cure";
    case act_kind_t::move:
        return "cannot move file";
    case act_kind_t::remove:
    case act_kind_t::give:
        break;
    }
    return "cannot remove";
}

// A copy across two file systems is the judged file's when it has its size
// and time of change (a copy keeps them); on one file system the moved file
// is the judged file itself.
bool moved_file_is_judged(const file_identity_t& judged, const file_identity_t& arrived) {
    if (judged.device == arrived.device)
        return arrived.same_file(judged);
    return arrived.size == judged.size && arrived.mtime_seconds == judged.mtime_seconds &&
           arrived.mtime_nanoseconds == judged.mtime_nanoseconds;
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
        if (r_.as_root && ev_.cancelled) {
            drop_backup();
            drop_moved_folder();
            return told_t();
        }
        if (!ev_.not_begun.empty()) {
            keep_or_drop_backup(look());
            drop_moved_folder();
            return failure(ev_.not_begun);
        }
        switch (kind_) {
        case act_kind_t::remove:
        case act_kind_t::give:
            return judge_remove();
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
    // The judged file was found at its private name, to be unlinked.
    bool set() const { return r_.set || (report_ && report_->names.set); }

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

    // --- What is told ---

    std::string done_words() const {
        const bool away = r_.as_root && ev_.at_start;
        switch (kind_) {
        case act_kind_t::replace:
            return away ? gettext("cured while the program was not running") : gettext("cured");
        case act_kind_t::move:
            return away ? gettext("moved to Quarantine while the program was not running")
                        : gettext("moved to Quarantine");
        case act_kind_t::remove:
        case act_kind_t::give:
            break;
        }
        return away ? gettext("removed while the program was not running") : gettext("removed");
    }

    std::string changed_text() const {
        return kind_ == act_kind_t::replace ? gettext("the file changed while it was being cured")
                                            : changed_since_found();
    }

    // Why the step did not act when nothing proves it did.
    std::string reason() const {
        if (said_refused())
            return act_reason(said()->step, said()->error, changed_text());
        if (ev_.at_start)
            return gettext("the program was ended before it was done");
        switch (kind_) {
        case act_kind_t::replace:
            return gettext("the command run as root did not replace it");
        case act_kind_t::move:
            return gettext("the command run as root did not move it");
        case act_kind_t::remove:
        case act_kind_t::give:
            break;
        }
        return gettext("the command run as root did not remove it");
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
        keep_backup();
        told_t told;
        told.type = pel::notify::info;
        told.text = pel_utils::display_path(r_.result.path) + " - " + done_words() + original_left_text(left);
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

    // A backup of ours: a scratch name in the temporary folder, a regular
    // file (it has its name only once whole).
    std::string backup_path() const {
        if (r_.backup.empty() || !is_scratch_name(r_.backup))
            return std::string();
        const std::string path = in_tmp(r_.backup);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::string();
        return path;
    }

    void keep_backup() const {
        const std::string path = backup_path();
        if (path.empty())
            return;
        pel::qu_file_t stored = quarantine_record(path);
        stored.status.state = "temp";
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
                           pel_utils::display_path(r_.result.path) + " - " + e.what() + " - " +
                           gettext("the copy is left at") + " " + pel_utils::display_path(path));
        }
    }

    void drop_backup() const {
        const std::string path = backup_path();
        if (!path.empty())
            ::unlink(path.c_str());
    }

    // Dropped only while the judged file is at its path as it was: then the
    // copy holds nothing the person lacks.
    void keep_or_drop_backup(const look_t& now) const {
        if (now.at == at_path_t::judged)
            drop_backup();
        else
            keep_backup();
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
        const bool proven =
            asides.found || set() || (ev_.own && ev_.own->done) || (said_done() && now.at != at_path_t::written);
        if (proven)
            return done(kavex::ipc::action_status_removed);
        return not_done(reason_when_changed(now), now, asides.left);
    }

    // --- Move ---

    // The folder the move puts the file in: one of the per-user temporary
    // folder, whatever the record says.
    std::string moved_folder() const { return in_tmp(pel_utils::base_name(r_.request.to_folder)); }
    std::string moved_path() const { return moved_folder() + "/" + r_.request.to_name; }

    void drop_moved_folder() const {
        if (kind_ == act_kind_t::move && is_moved_name(pel_utils::base_name(r_.request.to_folder)))
            ::rmdir(moved_folder().c_str());
    }

    // A copy or a part of one written by the action itself, never through a
    // link.
    void drop_in_moved_folder(const std::string& name) const {
        const std::string path = moved_folder() + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }

    // The Quarantine holds the moved file under the name recorded before
    // its store began.
    bool store_finished() const {
        if (r_.quarantine.empty() || pel_utils::dir_name(r_.quarantine) != pel::values::quarantine())
            return false;
        const boost::optional<file_identity_t> stored = file_identity_t::of(r_.quarantine);
        // A file with other names is stored by the person as a copy, which
        // keeps its size and time of change, on one file system too.
        return stored &&
               (moved_file_is_judged(judged(), *stored) ||
                (!r_.as_root && stored->size == judged().size && stored->mtime_seconds == judged().mtime_seconds &&
                 stored->mtime_nanoseconds == judged().mtime_nanoseconds));
    }

    told_t store(const std::string& left) {
        pel::qu_file_t record = quarantine_record(moved_path());
        try {
            quarantine().to_quarantine(
                record, false,
                [this](const std::string& target) {
                    r_.quarantine = target;
                    rewrite_action(name_, r_);
                },
                r_.quarantine);
            if (!file_identity_t::of(record.current_path))
                throw cannot("cannot move file", r_.result.path, gettext("it is not in the Quarantine"));
        } catch (const std::exception& e) {
            return failure(std::string(e.what()) + " - " + gettext("the file is left at") + " " +
                           pel_utils::display_path(moved_path()));
        }
        fileact::step_reached("stored");
        drop_moved_folder();
        return done(kavex::ipc::action_status_moved, left);
    }

    told_t judge_move() {
        for (const std::string& part : parts())
            drop_in_moved_folder(part);
        const boost::optional<file_identity_t> arrived = file_identity_t::of(moved_path());
        if (!arrived) {
            if (store_finished()) {
                drop_moved_folder();
                return done(kavex::ipc::action_status_moved);
            }
            const asides_t asides = settle_asides();
            drop_moved_folder();
            const look_t now = look();
            if (now.at == at_path_t::judged)
                return not_done(said_done() ? gettext("the command run as root did not move it") : reason(), now,
                                asides.left);
            return not_done(reason_when_changed(now), now, asides.left);
        }
        const bool same_file_system = arrived->device == judged().device;
        if (!moved_file_is_judged(judged(), *arrived)) {
            // Something else was taken from the path, or copied: it goes
            // back, or, a copy, goes.
            if (same_file_system) {
                const fileact::unique_fd_t& from = folder_;
                const bool back = from.valid() && ::renameat2(AT_FDCWD, moved_path().c_str(), from.get(),
                                                              entry_.c_str(), RENAME_NOREPLACE) == 0;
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
            return not_done(reason_when_changed(now), now);
        }
        // What arrived counts once the original has left its path: a second
        // name of the file (a link a process of the person's made) or a copy
        // beside it is no move.
        const asides_t asides = settle_asides();
        const look_t now = look();
        const bool still_there = now.id && now.id->same_file(judged());
        if (same_file_system && !still_there)
            return store("");
        const bool proven =
            same_file_system || asides.found || set() || (ev_.own && ev_.own->done) || (said_done() && !still_there);
        if (still_there || !proven) {
            drop_in_moved_folder(r_.request.to_name);
            drop_moved_folder();
            if (now.at == at_path_t::judged)
                return not_done(said_done() ? gettext("the command run as root did not move it") : reason(), now);
            return not_done(reason_when_changed(now), now, asides.left);
        }
        return store(asides.stays ? asides.left : std::string());
    }

    // --- Cure ---

    // Whether the file at the path holds the content root's program was
    // given: the content file taken only under our scratch name in the
    // per-user temporary folder, a regular file of one link, ours.
    bool holds_content() const {
        const std::string& content = r_.request.content;
        if (content.empty() || !is_scratch_name(pel_utils::base_name(content)) ||
            pel_utils::dir_name(content) != reachable_tmp_dir() || !folder_.valid())
            return false;
        const fileact::unique_fd_t given(::open(content.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
        const boost::optional<file_identity_t> new_file = made();
        bool exchanged = false;
        std::string left;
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
                // The new file, named and never put in place.
                if (::unlinkat(folder_.get(), aside.c_str(), 0) != 0 && errno != ENOENT)
                    left = aside;
            }
        }
        const look_t now = look();
        const bool placed = new_file && now.id && now.id->same_file(*new_file);
        bool cured = exchanged || set() || (ev_.own && ev_.own->done) || (placed && !r_.as_root);
        if (!cured && r_.as_root) {
            // Root's "done" is believed where the person's look agrees:
            // anything but the judged file found there came after the cure.
            if (said_done())
                cured = now.at != at_path_t::judged;
            else if (!said_refused())
                cured = placed && holds_content();
        }
        if (cured)
            return done(kavex::ipc::action_status_cured, left);
        if (now.at == at_path_t::judged)
            return not_done(said_done() ? gettext("the command run as root did not replace it") : reason(), now, left);
        return not_done(reason_when_changed(now), now, left);
    }

    action_record_t& r_;
    const std::string name_;
    const act_evidence_t& ev_;
    const act_kind_t kind_;
    boost::optional<fileact::act_report_t> report_;
    fileact::unique_fd_t folder_;
    int folder_error_ = 0;
    std::string entry_;
};

} // namespace

told_t judge_action(action_record_t& record, const std::string& record_name, const act_evidence_t& evidence) {
    return judge_t(record, record_name, evidence).judge();
}

} // namespace pel_actions
