#include "threats/pel_actions.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "base/disk_utils.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/pel_translator.h"
#include "base/values.h"
#include "fileact/act_failure.h"
#include "fileact/move_entry.h"
#include "fileact/remove_entry.h"
#include "fileact/step_hook.h"
#include "kavexdc/parser/entry.h"
#include "threats/act_reason.h"
#include "threats/action_backup.h"
#include "threats/action_records.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/file_act_paths.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"
#include "threats/pel_ipc_utils.h"
#include "threats/report_helpers.h"
#include "threats/root_file_act.h"

namespace pel_actions {

namespace {

void hand_on(const pel::file_result_t& result, kavex::ipc::action_status_t status, bool set_time, bool monitor) {
    pel::file_result_t changed = result;
    changed.action_status = status;
    if (set_time)
        changed.time = std::time(nullptr);
    if (env().add_to_results)
        env().add_to_results(changed);
    if (!monitor && env().add_to_scan_page)
        env().add_to_scan_page(changed);
}

void journal_done(const std::string& path, const char* what) {
    env().journal(pel::notify::info, path + " - " + gettext(what));
}

void show_on_rows(const std::string& path, bool monitor, const std::string& text) {
    if (env().show_on_rows)
        env().show_on_rows(path, monitor, text);
}

// A name whose status cannot be read at all (its folder is not searchable)
// is left to the steps that follow.
void refuse_unless_regular(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw std::runtime_error(path + " - " + gettext("is not a regular file"));
}

// Finishes an action whose root command has come back: whatever happens,
// the file is free for the next action afterwards, and a failure is told;
// then the action's record goes, its outcome told.
template <typename Work>
void finish(const std::string& path, const std::string& recorded, const Work& work) {
    try {
        work();
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
    remove_action(recorded);
    release_file(path);
}

// The identity the action goes by: the judged one, or the file's now.
pel::file_identity_t judged_or_now(const std::string& path, const boost::optional<pel::file_identity_t>& judged,
                                   const char* action) {
    if (judged)
        return *judged;
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    if (!now)
        throw cannot(action, path,
                     errno == EINVAL ? std::string(gettext("is not a regular file")) : pel_utils::errno_text(errno));
    return *now;
}

void removed(const pel::file_result_t& result, bool monitor, action_backup_t& backup) {
    backup.keep();
    journal_done(result.path, "removed");
    hand_on(result, kavex::ipc::action_status_removed, true, monitor);
}

// The end of root's remove: what its report says, and the file it names
// gone from the path as far as the person can see.
void removed_by_root(const pel::file_result_t& result, const pel::file_identity_t& judged, bool monitor,
                     action_backup_t& backup, const root_act_end_t& end) {
    const std::string& path = result.path;
    if (!end.outcome) {
        backup.drop();
        if (end.cancelled)
            return;
        throw cannot("cannot remove", path, gettext("the command run as root did not remove it"));
    }
    if (!end.outcome->done) {
        backup.drop();
        throw cannot("cannot remove", path, act_reason(end.outcome->step, end.outcome->error, changed_since_found()));
    }
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    if (now && now->same_file(judged)) {
        backup.drop();
        throw cannot("cannot remove", path, gettext("the command run as root did not remove it"));
    }
    removed(result, monitor, backup);
}

// Moves the file at record.current_path, a name of the per-user temporary
// folder, into the store, then looks: the store holds it.
void into_quarantine(const pel::file_result_t& result, pel::qu_file_t& record, bool monitor) {
    try {
        quarantine().to_quarantine(record, false);
        if (!pel::file_identity_t::of(record.current_path))
            throw cannot("cannot move file", result.path, gettext("it is not in the Quarantine"));
    } catch (const std::exception& e) {
        throw pel::pel_error_t("", std::string(e.what()) + " - " + gettext("the file is left at") + " " +
                                       record.current_path);
    }
    journal_done(result.path, "moved to Quarantine");
    hand_on(result, kavex::ipc::action_status_moved, true, monitor);
}

// Whether `arrived` is the file that was `judged`: the same file on one
// file system, a copy of the same size and time across two.
bool same_file_moved(const pel::file_identity_t& judged, const pel::file_identity_t& arrived) {
    if (judged.device == arrived.device)
        return judged.same_file(arrived);
    return judged.size == arrived.size && judged.mtime_seconds == arrived.mtime_seconds &&
           judged.mtime_nanoseconds == arrived.mtime_nanoseconds;
}

// The end of root's move into `aside`, a folder of the person's that this
// program made and holds: what its report says, the file it names there as
// found through the held folder, and the judged file gone from its path as
// far as the person can see.
void moved_by_root(const pel::file_result_t& result, pel::qu_file_t record, const pel::file_identity_t& judged,
                   const held_tmp_t& aside, const std::string& name, bool monitor, const root_act_end_t& end) {
    const std::string& path = result.path;
    if (!end.outcome) {
        if (end.cancelled)
            return;
        throw cannot("cannot move file", path, gettext("the command run as root did not move it"));
    }
    if (!end.outcome->done)
        throw cannot("cannot move file", path,
                     act_reason(end.outcome->step, end.outcome->error, changed_since_found()));
    const boost::optional<pel::file_identity_t> arrived = pel::file_identity_t::of(aside.fd(), name);
    if (!arrived || !arrived->same_file(*end.outcome->done) || !same_file_moved(judged, *arrived))
        throw cannot("cannot move file", path, gettext("another file arrived in its place"));
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    if (now && now->same_file(judged))
        throw cannot("cannot move file", path, gettext("the command run as root did not move it"));
    record.current_path = aside.path() + "/" + name;
    into_quarantine(result, record, monitor);
}

// Root's report for an action that is not the person's: made before the
// action's record, which names it.
boost::shared_ptr<const held_tmp_t> roots_report(bool as_person, fileact::act_request_t& request) {
    if (as_person)
        return {};
    auto report = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
    request.report = report->path();
    return report;
}

void remove_file(const pel::file_result_t& result, bool monitor, const boost::optional<pel::file_identity_t>& given) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot remove"))
        return;
    bool handed_over = false;
    std::string recorded;
    boost::shared_ptr<const held_tmp_t> report;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot remove the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        const pel::file_identity_t judged = judged_or_now(path, given, "cannot remove");
        const bool as_person = fs::access_to_dir(path);
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::remove;
        request.path = reachable_path(path);
        request.judged = judged;
        report = roots_report(as_person, request);
        const action_record_t action = new_action_record(result, monitor, record, !as_person, request);
        recorded = record_new_action(action, "cannot remove");
        action_backup_t backup =
            action_backup_t::if_wanted(record, judged, "cannot remove", changed_since_found(), backup_path(action));
        fileact::step_reached("backup made");
        if (as_person) {
            try {
                fileact::remove_entry(request.path, judged, action.aside);
            } catch (const fileact::act_failure_t& e) {
                backup.drop();
                throw cannot("cannot remove", path, act_reason(e, changed_since_found()));
            }
            fileact::step_reached("done");
            removed(result, monitor, backup);
        } else {
            try {
                act_as_root(
                    request,
                    [result, judged, monitor, backup, recorded](const root_act_end_t& end) mutable {
                        finish(result.path, recorded, [&] { removed_by_root(result, judged, monitor, backup, end); });
                    },
                    report);
            } catch (...) {
                backup.drop();
                throw;
            }
            handed_over = true;
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        if (report)
            report->remove();
        if (!recorded.empty())
            remove_action(recorded);
        release_file(path);
    }
}

void move_file(const pel::file_result_t& result, bool monitor, const boost::optional<pel::file_identity_t>& given) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot move file"))
        return;
    bool handed_over = false;
    boost::shared_ptr<const held_tmp_t> aside;
    boost::shared_ptr<const held_tmp_t> report;
    std::string recorded;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot move the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        const pel::file_identity_t judged = judged_or_now(path, given, "cannot move file");
        // Out of its folder into a new folder of the per-user temporary
        // folder first, on the file system of the Quarantine, so that what
        // goes into the store is the judged file and nothing put at its path
        // since. The folder is made and held here, and what arrived is
        // looked for through it. It goes again once empty; a file left in it
        // is the person's and stays where the journal says.
        aside = boost::make_shared<held_tmp_t>(held_tmp_t::folder(moved_prefix));
        const std::string name = pel_utils::base_name(path);
        // Another user's file would stay theirs in the Quarantine: root
        // moves it and makes it the person's.
        const bool as_person = fs::access_to_dir(path) && fs::own_entry(path);
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::move;
        request.path = reachable_path(path);
        request.judged = judged;
        request.to_folder = aside->path();
        request.to_name = name;
        report = roots_report(as_person, request);
        recorded =
            record_new_action(new_action_record(result, monitor, record, !as_person, request), "cannot move file");
        if (as_person) {
            try {
                fileact::move_entry(request.path, judged, aside->fd(), name);
            } catch (const fileact::act_failure_t& e) {
                throw cannot("cannot move file", path, act_reason(e, changed_since_found()));
            }
            record.current_path = aside->path() + "/" + name;
            into_quarantine(result, record, monitor);
        } else {
            act_as_root(
                request,
                [result, record, judged, aside, name, monitor, recorded](const root_act_end_t& end) {
                    finish(result.path, recorded,
                           [&] { moved_by_root(result, record, judged, *aside, name, monitor, end); });
                    aside->remove();
                },
                report);
            handed_over = true;
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        if (aside)
            aside->remove();
        if (report)
            report->remove();
        if (!recorded.empty())
            remove_action(recorded);
        release_file(path);
    }
}

} // namespace

pel::quarantine_t& quarantine() {
    // 0600 for stored files; owner and group stay as they are.
    static pel::quarantine_t store(pel::values::quarantine(), 0600, static_cast<uint32_t>(-1),
                                   static_cast<uint32_t>(-1));
    return store;
}

std::string make_temp_file() {
    const std::string pattern = pel::values::tmp_dir() + "/kavex-pel.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + pattern);
    ::close(fd);
    return name.data();
}

pel::qu_file_t get_qu_file(const pel::file_result_t& result) {
    // Nothing is ever done to a link, a fifo or a device in the file's
    // place, neither by the user nor by root.
    refuse_unless_regular(result.path);
    pel::qu_file_t record;
    // The file's own status, so that a restore gives back its mode and
    // owner; a file that is gone is refused here. Only for a file the user
    // may not change is the status left unread (root acts on it).
    if (fs::access_to_file(result.path))
        record = pel::qu_file_t(result.path, false);
    record.current_path = result.path;
    record.status.original_name = result.path;
    record.status.time = std::time(nullptr);
    record.status.report = result.report;
    return record;
}

void remove(const pel::file_result_t& result, bool monitor) { remove_file(result, monitor, boost::none); }

void remove(const pel::file_result_t& result, bool monitor, const pel::file_identity_t& judged) {
    remove_file(result, monitor, judged);
}

void move(const pel::file_result_t& result, bool monitor) { move_file(result, monitor, boost::none); }

void move(const pel::file_result_t& result, bool monitor, const pel::file_identity_t& judged) {
    move_file(result, monitor, judged);
}

void cure(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    try {
        const std::vector<kavex::parser::entry_t> entries = pel::parse_report(result.report);
        if (!entries.empty() && entries.front().type != kavex::parser::entry_infected &&
            entries.front().type != kavex::parser::entry_packed) {
            env().journal(pel::notify::errors, std::string(gettext("cannot cure")) + " " + path);
            return;
        }
    } catch (const std::exception& e) {
        report_failure(e.what());
        return;
    }
    if (!take_file(path, "cannot cure"))
        return;
    bool handed_over = false;
    try {
        if (!fs::access_read_to_file(path))
            throw pel::pel_error_t("",
                                   std::string(gettext("cannot read")) + " " + path + " - " + gettext("access denied"));
        // Until the outcome comes back (cure_answered) the file stays taken.
        handed_over = env().cure && env().cure(path, monitor);
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        release_file(path);
        return;
    }
    // Said by the rows until the cure has ended, and never kept in their
    // records: the file is not cured yet, and may never be.
    show_on_rows(
        path, monitor,
        pel::tr()->tr(pel_ipc_utils::get_action_status_name_from_action_status(kavex::ipc::action_status_curing)));
}

void cure_answered(const std::string& path) { release_file(path); }

void cure_ended(const std::string& path, bool monitor) { show_on_rows(path, monitor, ""); }

void cure_found_clean(const std::string& path, bool monitor) {
    cure_ended(path, monitor);
    journal_done(path, "no threat is found in it, nothing to cure");
    show_on_rows(path, monitor, gettext("clean"));
}

} // namespace pel_actions
