#include "threats/pel_actions.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "base/display_name.h"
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
#include "threats/quarantine_apart.h"
#include "threats/report_helpers.h"
#include "threats/root_file_act.h"
#include "threats/root_action_end.h"
#include "threats/action_end.h"
#include "threats/act_evidence.h"

namespace pel_actions {

namespace {

void journal_done(const std::string& path, const char* what) {
    env().journal(pel::notify::info, pel_utils::display_path(path) + " - " + gettext(what));
}

// The report each cure under way was asked with: the threat as it was
// found, which is what a backup of the file, or the file an incurable one
// moves, is stored with. One per path, the file being taken until the
// answer.
std::map<std::string, std::string>& cures_asked() {
    static std::map<std::string, std::string> asked;
    return asked;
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
        throw std::runtime_error(pel_utils::display_path(path) + " - " + gettext("is not a regular file"));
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

// The file root is to back up and remove, where the person may read it:
// another file at the path now is refused before root is asked, as the
// person's own copy of the judged file would have been.
void refuse_unless_judged(const std::string& path, const pel::file_identity_t& judged) {
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    if (now && *now == judged)
        return;
    throw cannot("cannot remove", path, !now && errno != EINVAL ? pel_utils::errno_text(errno) : changed_since_found());
}

// What the action makes in the per-user temporary folder before its record
// (root's report, the folder of a move, the name of a backup): where it
// cannot be made (no free inode, a link at the folder) the action stops
// before anything is done, told as the action's own refusal of the file.
template <class Make>
auto made_in_tmp(const char* refusal, const std::string& path, const Make& make) -> decltype(make()) {
    try {
        return make();
    } catch (const pel::pel_error_t& e) {
        throw cannot(refusal, path, e.what());
    }
}

// Root's report for an action that is not the person's: made before the
// action's record, which names it.
boost::shared_ptr<const held_tmp_t> roots_report(bool as_person, fileact::act_request_t& request, const char* refusal,
                                                 const std::string& path) {
    if (as_person)
        return {};
    auto report = made_in_tmp(refusal, path,
                              [] { return boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix)); });
    request.report = report->path();
    return report;
}

// The person's own step, recording what it is about to do before it does it
// (see fileact/act_names.h): the judged file found at its private name and
// about to be unlinked, the private name of a copy not whole yet.
fileact::act_names_t recorded_names(const std::string& name, action_record_t& action) {
    const std::string* const recorded = &name;
    action_record_t* const record = &action;
    fileact::act_names_t names;
    names.aside = action.aside;
    names.before_unlink = [recorded, record](const std::string&) {
        record->set = true;
        rewrite_action(*recorded, *record);
    };
    names.before_part = [recorded, record](const std::string& part) {
        record->part = part;
        rewrite_action(*recorded, *record);
    };
    return names;
}

// What the person's own step said when it came back. A record that could
// not be rewritten stopped it before it acted (a full disk): told as the
// action `refusal` not done to the file at `path`.
act_evidence_t own_step(const char* refusal, const std::string& path, const std::function<void()>& step) {
    act_evidence_t evidence;
    fileact::act_outcome_t said;
    try {
        step();
        said.done = fileact::file_identity_t();
    } catch (const fileact::act_failure_t& e) {
        said.step = e.step();
        said.error = e.error();
    } catch (const std::exception& e) {
        said.step = fileact::act_step_t::create;
        said.error = 0;
        evidence.not_begun = cannot(refusal, path, e.what()).what();
    }
    evidence.own = said;
    return evidence;
}

// Whether the person may act on the file themselves: change its folder
// and, where a backup or a copy must read it, read it.
bool persons_own(const std::string& path, bool reads) {
    return fs::access_to_dir(path) && (!reads || fs::access_read_to_file(path));
}

void remove_file(const pel::file_result_t& result, bool monitor, const boost::optional<pel::file_identity_t>& given,
                 const boost::optional<std::string>& rows_report) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot remove"))
        return;
    std::string recorded;
    action_record_t action;
    boost::shared_ptr<const held_tmp_t> report;
    bool as_person = true;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot remove the disk")) + " " +
                                           pel_utils::display_path(path));
        const pel::qu_file_t record = get_qu_file(result);
        const pel::file_identity_t judged = judged_or_now(path, given, "cannot remove");
        // A file the person may not read cannot be copied by them: root
        // makes its backup.
        const bool readable = fs::access_read_to_file(path);
        as_person = fs::access_to_dir(path) && (readable || !backup_wanted());
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::remove;
        request.path = reachable_path(path);
        request.judged = judged;
        report = roots_report(as_person, request, "cannot remove", path);
        action = made_in_tmp("cannot remove", path, [&] {
            return new_action_record(result, monitor, record, !as_person, request, rows_report);
        });
        // Where root removes, root makes the backup too, whoever could read
        // the file: root's own record of taking it is what a later Restore
        // through root needs.
        if (!as_person && !action.backup.empty()) {
            if (record.status.uid != ::geteuid() && quarantine_apart_from_tmp())
                throw cannot("cannot remove", path, others_file_apart(true));
            if (readable)
                refuse_unless_judged(path, judged);
            action.request.to_folder = reachable_tmp_dir();
            action.request.to_name = action.backup;
        }
        recorded = record_new_action(action, "cannot remove");
    } catch (const std::exception& e) {
        report_failure(e.what());
        if (report)
            report->remove();
        release_file(path);
        return;
    }
    if (as_person) {
        act_evidence_t evidence;
        try {
            make_backup(action, "cannot remove", changed_since_found());
            fileact::step_reached("backup made");
            evidence = own_step("cannot remove", path, [&] {
                fileact::remove_entry(action.request.path, action.request.judged, recorded_names(recorded, action));
                fileact::step_reached("done");
            });
        } catch (const std::exception& e) {
            evidence.not_begun = e.what();
        }
        end_action(recorded, action, evidence);
        release_file(path);
        return;
    }
    try {
        act_as_root(
            action.request,
            [recorded, action, path](const root_act_end_t& end) {
                end_roots_action(recorded, action, end);
                release_file(path);
            },
            report);
    } catch (const std::exception& e) {
        act_evidence_t evidence;
        evidence.not_begun = e.what();
        end_action(recorded, action, evidence);
        release_file(path);
    }
}

void move_file(const pel::file_result_t& result, bool monitor, const boost::optional<pel::file_identity_t>& given,
               const boost::optional<std::string>& rows_report) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot move file"))
        return;
    boost::shared_ptr<const held_tmp_t> aside;
    boost::shared_ptr<const held_tmp_t> report;
    std::string recorded;
    action_record_t action;
    bool as_person = true;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("",
                                   std::string(gettext("cannot move the disk")) + " " + pel_utils::display_path(path));
        const pel::qu_file_t record = get_qu_file(result);
        const pel::file_identity_t judged = judged_or_now(path, given, "cannot move file");
        // Out of its folder into a new folder of the per-user temporary
        // folder first, on the file system of the Quarantine, so that what
        // goes into the store is the judged file and nothing put at its path
        // since. The folder is made and held here, and what arrived is
        // looked for through it. It goes again once empty; a file left in it
        // is the person's and stays where the journal says.
        aside = made_in_tmp("cannot move file", path,
                            [] { return boost::make_shared<held_tmp_t>(held_tmp_t::folder(moved_prefix)); });
        // Another user's file would stay theirs in the Quarantine, and one
        // the person may not read cannot be copied to another file system
        // by them: root moves it and makes it the person's.
        as_person = persons_own(path, true) && fs::own_entry(path);
        if (!as_person && record.status.uid != ::geteuid() && quarantine_apart_from_tmp())
            throw cannot("cannot move file", path, others_file_apart(false));
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::move;
        request.path = reachable_path(path);
        request.judged = judged;
        request.to_folder = aside->path();
        request.to_name = pel_utils::base_name(path);
        report = roots_report(as_person, request, "cannot move file", path);
        action = new_action_record(result, monitor, record, !as_person, request, rows_report);
        recorded = record_new_action(action, "cannot move file");
    } catch (const std::exception& e) {
        report_failure(e.what());
        if (aside)
            aside->remove();
        if (report)
            report->remove();
        release_file(path);
        return;
    }
    if (as_person) {
        const act_evidence_t evidence = own_step("cannot move file", path, [&] {
            fileact::move_entry(action.request.path, action.request.judged, aside->fd(), action.request.to_name,
                                boost::none, recorded_names(recorded, action));
        });
        end_action(recorded, action, evidence);
        release_file(path);
        return;
    }
    try {
        act_as_root(
            action.request,
            [recorded, action, path, aside](const root_act_end_t& end) {
                end_roots_action(recorded, action, end);
                release_file(path);
            },
            report);
    } catch (const std::exception& e) {
        act_evidence_t evidence;
        evidence.not_begun = e.what();
        end_action(recorded, action, evidence);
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
    // Made in the folder itself, opened without a link: never where a link
    // at ~/.kavex or its "tmp" leads.
    return held_tmp_t::file(scratch_prefix).path();
}

pel::qu_file_t get_qu_file(const pel::file_result_t& result) {
    // Nothing is ever done to a link, a fifo or a device in the file's
    // place, neither by the user nor by root.
    refuse_unless_regular(result.path);
    pel::qu_file_t record;
    // The file's own status, so that a restore gives back its mode and
    // owner: read without following a link, which needs no right on the
    // file itself, so that what root moves is kept as it was. A file that
    // is gone is refused here.
    record = pel::qu_file_t(result.path, false);
    record.current_path = result.path;
    record.status.original_name = result.path;
    record.status.time = std::time(nullptr);
    record.status.report = result.report;
    return record;
}

void remove(const pel::file_result_t& result, bool monitor) { remove_file(result, monitor, boost::none, boost::none); }

void remove(const pel::file_result_t& result, bool monitor, const pel::file_identity_t& judged,
            const boost::optional<std::string>& rows_report) {
    remove_file(result, monitor, judged, rows_report);
}

void move(const pel::file_result_t& result, bool monitor) { move_file(result, monitor, boost::none, boost::none); }

void move(const pel::file_result_t& result, bool monitor, const pel::file_identity_t& judged,
          const boost::optional<std::string>& rows_report) {
    move_file(result, monitor, judged, rows_report);
}

void cure(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    try {
        const std::vector<kavex::parser::entry_t> entries = pel::parse_report(result.report);
        if (!entries.empty() && entries.front().type != kavex::parser::entry_infected &&
            entries.front().type != kavex::parser::entry_packed) {
            env().journal(pel::notify::errors,
                          std::string(gettext("cannot cure")) + " " + pel_utils::display_path(path));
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
            throw pel::pel_error_t("", std::string(gettext("cannot read")) + " " + pel_utils::display_path(path) +
                                           " - " + gettext("access denied"));
        // Until the outcome comes back (cure_answered) the file stays taken.
        cures_asked()[path] = result.report;
        handed_over = env().cure && env().cure(path, monitor);
    } catch (const std::exception& e) {
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        cures_asked().erase(path);
        release_file(path);
        return;
    }
    // Said by the rows until the cure has ended, and never kept in their
    // records: the file is not cured yet, and may never be.
    show_on_rows(
        path, monitor,
        pel::tr()->tr(pel_ipc_utils::get_action_status_name_from_action_status(kavex::ipc::action_status_curing)));
}

std::string cure_answered(const std::string& path) {
    release_file(path);
    const auto asked = cures_asked().find(path);
    if (asked == cures_asked().end())
        return std::string();
    const std::string report = asked->second;
    cures_asked().erase(asked);
    return report;
}

void cure_ended(const std::string& path, bool monitor) { show_on_rows(path, monitor, ""); }

void cure_found_clean(const std::string& path, bool monitor) {
    cure_ended(path, monitor);
    journal_done(path, "no threat is found in it, nothing to cure");
    show_on_rows(path, monitor, gettext("clean"));
}

} // namespace pel_actions
