#include "threats/settle_left_actions.h"

#include <fcntl.h>
#include <libintl.h>
#include <syslog.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <stdexcept>

#include <boost/optional.hpp>

#include "base/path_utils.h"
#include "fileact/act_failure.h"
#include "fileact/act_report.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/unique_fd.h"
#include "base/errno_text.h"
#include "log/pel_log.h"
#include "quarantine/qu_file.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/file_act_paths.h"
#include "threats/file_identity.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

using fileact::act_kind_t;

// What is at the action's path now.
enum class at_path_t { judged, other, none, unknown };

const char* refusal_of(act_kind_t kind) {
    switch (kind) {
    case act_kind_t::replace:
        return "cannot cure";
    case act_kind_t::move:
        return "cannot move file";
    case act_kind_t::remove:
        break;
    }
    return "cannot remove";
}

std::string changed_text(act_kind_t kind) {
    return kind == act_kind_t::replace ? gettext("the file changed while it was being cured") : changed_since_found();
}

std::string in_tmp(const std::string& name) { return reachable_tmp_dir() + "/" + name; }

class settler_t {
public:
    explicit settler_t(const action_record_t& r) : r_(r), kind_(r.request.kind) {}

    // False when root's program is still at work: nothing is touched.
    bool settle() {
        if (r_.as_root && !read_roots_outcome())
            return false;
        switch (kind_) {
        case act_kind_t::remove:
            settle_remove();
            break;
        case act_kind_t::move:
            settle_move();
            break;
        case act_kind_t::replace:
            settle_replace();
            break;
        }
        return true;
    }

private:
    // Root's report, or none when none can come any more. Root's program
    // holds the report locked from before it looks at it until it ends; a
    // report that is not locked and still empty is claimed under that lock
    // (written into, then removed), so that a root command still waiting
    // for its password (a front end that outlived the program) finds it
    // neither empty nor there when it is answered, and refuses. Nothing
    // else can come once it is claimed.
    bool read_roots_outcome() {
        // Only a report of our own name in the per-user temporary folder is
        // claimed, whatever the record says.
        const std::string name = pel_utils::base_name(r_.request.report);
        if (!is_scratch_name(name))
            return true;
        const std::string report = in_tmp(name);
        const fileact::unique_fd_t fd(::open(report.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid())
            return true;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return errno != EWOULDBLOCK;
        try {
            outcome_ = fileact::read_report(fd.get());
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, report << ": " << e.what());
        }
        if (!outcome_) {
            const char claim[] = "claimed\n";
            if (::pwrite(fd.get(), claim, sizeof claim - 1, 0) < 0)
                PEL_LOG(LOG_WARNING, report << ": " << pel_utils::errno_text(errno));
        }
        ::unlink(report.c_str());
        return true;
    }

    at_path_t look() const {
        try {
            const fileact::folder_entry_t entry = fileact::walk_to_entry(r_.request.path);
            fileact::check_judged(entry.folder.get(), entry.name, r_.request.judged);
            return at_path_t::judged;
        } catch (const fileact::act_failure_t& e) {
            if (e.step() == fileact::act_step_t::changed)
                return at_path_t::other;
            return e.error() == ENOENT ? at_path_t::none : at_path_t::unknown;
        }
    }

    // The identity of the file the person's own action gave its private
    // name in the file's folder (none when there is none), which goes when
    // `remove_it` is set.
    boost::optional<pel::file_identity_t> aside(bool remove_it) const {
        if (r_.aside.empty())
            return boost::none;
        try {
            const fileact::folder_entry_t entry = fileact::walk_to_entry(r_.request.path);
            const boost::optional<pel::file_identity_t> there = pel::file_identity_t::of(entry.folder.get(), r_.aside);
            if (there && remove_it)
                ::unlinkat(entry.folder.get(), r_.aside.c_str(), 0);
            return there;
        } catch (const fileact::act_failure_t&) {
            return boost::none;
        }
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

    void keep_backup() const {
        if (r_.backup.empty() || !pel::file_identity_t::of(in_tmp(r_.backup)))
            return;
        pel::qu_file_t stored = quarantine_record(in_tmp(r_.backup));
        stored.status.state = "temp";
        try {
            quarantine().to_quarantine(stored, false);
        } catch (const std::exception& e) {
            report_failure(std::string(gettext("cannot keep a backup of")) + " " + r_.result.path + " - " + e.what() +
                           " - " + gettext("the copy is left at") + " " + in_tmp(r_.backup));
        }
    }

    // A backup goes only with the file still at its path as it was judged.
    void backup_unless_changed(at_path_t now) const {
        if (r_.backup.empty())
            return;
        if (now == at_path_t::judged)
            ::unlink(in_tmp(r_.backup).c_str());
        else
            keep_backup();
    }

    void happened(kavex::ipc::action_status_t status, const char* text) const {
        keep_backup();
        env().journal(pel::notify::info, r_.result.path + " - " + gettext(text));
        pel::file_result_t changed = r_.result;
        changed.action_status = status;
        changed.time = std::time(nullptr);
        if (env().add_to_results)
            env().add_to_results(changed);
        if (!r_.monitor && env().add_to_scan_page)
            env().add_to_scan_page(changed);
    }

    void did_not_happen(const std::string& reason) const {
        backup_unless_changed(look());
        report_failure(cannot(refusal_of(kind_), r_.result.path, reason).what());
    }

    void ended_before_done() const { did_not_happen(gettext("the program was ended before it was done")); }

    // Root said it refused: what the program would have said then.
    void refused() const { did_not_happen(act_reason(outcome_->step, outcome_->error, changed_text(kind_))); }

    void settle_remove() {
        if (outcome_ && outcome_->done)
            return happened(kavex::ipc::action_status_removed, "removed while the program was not running");
        if (outcome_)
            return refused();
        // The person's own remove cut off between setting the file aside
        // and unlinking it: finished.
        const boost::optional<pel::file_identity_t> set_aside = aside(false);
        if (set_aside && set_aside->same_file(r_.request.judged)) {
            aside(true);
            return happened(kavex::ipc::action_status_removed, "removed");
        }
        const at_path_t now = look();
        if (now == at_path_t::judged || now == at_path_t::unknown)
            return ended_before_done();
        happened(kavex::ipc::action_status_removed,
                 r_.as_root ? "removed while the program was not running" : "removed");
    }

    void settle_move() {
        // The folder root's program or the person's own move put the file
        // in: one of the per-user temporary folder, whatever the record says.
        const std::string folder = in_tmp(pel_utils::base_name(r_.request.to_folder));
        const std::string moved = folder + "/" + r_.request.to_name;
        struct folder_gone_t {
            const std::string& folder;
            ~folder_gone_t() { ::rmdir(folder.c_str()); }
        } gone{folder};
        const boost::optional<pel::file_identity_t> arrived = pel::file_identity_t::of(moved);
        if (arrived) {
            // A copy across two file systems cut off before the file left its
            // path is ours to drop; anything else that arrived is the file.
            if (look() == at_path_t::judged && !arrived->same_file(r_.request.judged)) {
                ::unlink(moved.c_str());
                return ended_before_done();
            }
            pel::qu_file_t record = quarantine_record(moved);
            try {
                quarantine().to_quarantine(record, false);
            } catch (const std::exception& e) {
                report_failure(cannot("cannot move file", r_.result.path, e.what()).what() + std::string(" - ") +
                               gettext("the file is left at") + " " + moved);
                return;
            }
            return happened(kavex::ipc::action_status_moved,
                            r_.as_root ? "moved to Quarantine while the program was not running"
                                       : "moved to Quarantine");
        }
        if (outcome_ && !outcome_->done)
            return refused();
        ended_before_done();
    }

    void settle_replace() {
        if (outcome_ && outcome_->done) {
            remove_content();
            return happened(kavex::ipc::action_status_cured, "cured while the program was not running");
        }
        if (outcome_) {
            remove_content();
            return refused();
        }
        // The person's own cure: its new file, once named, took the judged
        // file's place or was about to.
        const boost::optional<pel::file_identity_t> set_aside = aside(false);
        if (set_aside) {
            aside(true);
            if (set_aside->same_file(r_.request.judged))
                return happened(kavex::ipc::action_status_cured, "cured");
        }
        const at_path_t now = look();
        if (now == at_path_t::judged || now == at_path_t::unknown) {
            remove_content();
            return ended_before_done();
        }
        const boost::optional<pel::file_identity_t> placed = pel::file_identity_t::of(r_.result.path);
        if (r_.made && placed && placed->device == r_.made->first && placed->inode == r_.made->second)
            return happened(kavex::ipc::action_status_cured, "cured");
        const bool cured_there = r_.as_root && holds_content();
        remove_content();
        if (cured_there)
            return happened(kavex::ipc::action_status_cured, "cured while the program was not running");
        keep_backup();
        report_failure(cannot("cannot cure", r_.result.path, changed_text(kind_)).what());
    }

    // Whether the file at the path holds the content root was to put there.
    bool holds_content() const {
        std::string a, b;
        const auto read = [](const std::string& path, std::string& text) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return false;
            char buf[65536];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                text.append(buf, static_cast<std::size_t>(n));
            ::close(fd);
            return n == 0;
        };
        return read(r_.result.path, a) && read(r_.request.content, b) && a == b;
    }

    void remove_content() const {
        const std::string& content = r_.request.content;
        if (!content.empty() && is_scratch_name(pel_utils::base_name(content)) &&
            pel_utils::dir_name(content) == reachable_tmp_dir())
            ::unlink(content.c_str());
    }

    const action_record_t& r_;
    const act_kind_t kind_;
    boost::optional<fileact::act_outcome_t> outcome_;
};

} // namespace

std::set<std::string> settle_left_actions() {
    std::set<std::string> kept;
    for (const std::string& name : left_actions()) {
        action_record_t record;
        try {
            record = read_action(name);
        } catch (const std::exception& e) {
            // Nothing in it can be trusted to name a file: it stays for a
            // person to look at, and the log says where.
            PEL_LOG(LOG_WARNING, actions_dir() << "/" << name << ": " << e.what());
            continue;
        }
        bool settled = false;
        try {
            settled = settler_t(record).settle();
        } catch (const std::exception& e) {
            report_failure(e.what());
            settled = true;
        }
        if (settled) {
            remove_action(name);
            continue;
        }
        PEL_LOG(LOG_INFO,
                actions_dir() << "/" << name << ": the command run as root is still at work on " << record.result.path);
        for (const std::string& path : {record.request.report, record.request.content, record.request.to_folder,
                                        reachable_tmp_dir() + "/" + record.backup})
            kept.insert(pel_utils::base_name(path));
    }
    return kept;
}

} // namespace pel_actions
