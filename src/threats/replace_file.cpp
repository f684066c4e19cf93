// Replacing a detected file by its cured content, through the actions of
// fileact/ (the person's own in-process, root's by the program run as
// root): the original is replaced only by a complete, synced copy that
// already has its owner, mode and extended attributes, only while it is
// still the file whose content was sent to be cured, and through an
// exchange that puts the original back should anything else have been at
// its name. So a failure at any step leaves it as it was, and what was
// written to it, or put in its place, since it was sent is never
// overwritten.
//
// What is left: the moment between the last look at the file and the
// exchange. A write into the file in that moment goes to the old file,
// which the exchange takes out of the path: the cured copy is whole, and
// with backups on the old file as it was sent is in the Quarantine.
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "base/disk_utils.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "fileact/act_failure.h"
#include "fileact/file_content.h"
#include "fileact/replace_entry.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "log/pel_log.h"
#include "threats/act_reason.h"
#include "threats/action_backup.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/file_act_paths.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"
#include "threats/pel_actions.h"
#include "threats/root_file_act.h"

namespace pel_actions {

namespace {

pel::pel_error_t cannot_cure(const std::string& path, const std::string& reason) {
    return pel_actions::cannot("cannot cure", path, reason);
}

std::string changed_text() { return gettext("the file changed while it was being cured"); }

pel::pel_error_t changed_meanwhile(const std::string& path) { return cannot_cure(path, changed_text()); }

void replaced(const pel::file_result_t& result, bool monitor) {
    env().journal(pel::notify::info, result.path + " - " + gettext("cured"));
    pel::file_result_t changed = result;
    changed.action_status = kavex::ipc::action_status_cured;
    if (env().add_to_results)
        env().add_to_results(changed);
    if (!monitor && env().add_to_scan_page)
        env().add_to_scan_page(changed);
}

// The end of a cure: the file is free and its rows say what their records
// say, cured or as before.
void ended(const std::string& path, bool monitor) {
    release_file(path);
    cure_ended(path, monitor);
}

// A cure that was done stays done, and its backup is kept, whatever a look
// afterwards finds at the path: whoever put something else there since did
// it after the cure, to the cured file.
void look_after_cure(const std::string& path, const pel::file_identity_t& made) {
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    // A folder the person may not search hides the file.
    if (!now && errno == EACCES)
        return;
    if (!now || !now->same_file(made))
        PEL_LOG(LOG_WARNING, path << " - cured, and another file was put at its path since");
}

// What root did is what its report says.
void judge_root_replace(const pel::file_result_t& result, const pel::file_identity_t& sent, action_backup_t& backup,
                        bool monitor, const root_act_end_t& end) {
    const std::string& path = result.path;
    if (!end.outcome) {
        backup.drop();
        // The person said no to root's question: nothing ran, and they know it.
        if (end.cancelled)
            return;
        throw cannot_cure(path, gettext("the command run as root did not replace it"));
    }
    if (!end.outcome->done) {
        backup.drop();
        throw cannot_cure(path, act_reason(end.outcome->step, end.outcome->error, changed_text()));
    }
    // A "done" is believed only where the person's own look agrees that
    // root acted: the judged file, unchanged, still at its path says the
    // report was not root's (a process of the person's can write into the
    // report before root opens it, and root then refuses). Anything else
    // found there came after the cure, which stays done.
    const boost::optional<pel::file_identity_t> now = pel::file_identity_t::of(path);
    if (now && *now == sent) {
        backup.drop();
        throw cannot_cure(path, gettext("the command run as root did not replace it"));
    }
    backup.keep();
    replaced(result, monitor);
    look_after_cure(path, *end.outcome->done);
}

// The files of root's cure in the per-user temporary folder, made and held
// here before the action's record names them and until root's program has
// ended: the cured content it copies (and what the file at the path is
// compared with afterwards is what was written here), and its report.
struct root_files_t {
    boost::shared_ptr<const held_tmp_t> content;
    boost::shared_ptr<const held_tmp_t> report;

    // Makes both and names them in the request; throws pel_error_t.
    static root_files_t made_for(fileact::act_request_t& request) {
        root_files_t files;
        try {
            files.content = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
            files.report = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
        } catch (...) {
            files.remove();
            throw;
        }
        request.content = files.content->path();
        request.report = files.report->path();
        return files;
    }

    void remove() const {
        if (content)
            content->remove();
        if (report)
            report->remove();
    }
};

// Writes the cured content into root's file and has root put it in the
// file's place; the action ends when root's program has ended, and its
// record (naming both files already) goes then. Returns once the program
// is under way.
void replace_as_root(const pel::file_result_t& result, const std::string& cured, const pel::file_identity_t& sent,
                     const action_backup_t& backup, bool monitor, const fileact::act_request_t& request,
                     const root_files_t& files, const std::string& recorded) {
    const boost::shared_ptr<const held_tmp_t> copy = files.content;
    try {
        fileact::write_all(copy->fd(), cured);
        fileact::sync_file(copy->fd());
    } catch (const fileact::act_failure_t& e) {
        throw cannot_cure(result.path, std::string(gettext("cannot write")) + " " + copy->path() + ": " +
                                           pel_utils::errno_text(e.error()));
    }
    act_as_root(
        request,
        [result, sent, copy, backup = action_backup_t(backup), monitor, recorded](const root_act_end_t& end) mutable {
            try {
                judge_root_replace(result, sent, backup, monitor, end);
            } catch (const std::exception& e) {
                report_failure(e.what());
            }
            copy->remove();
            remove_action(recorded);
            ended(result.path, monitor);
        },
        files.report);
}

// A refusal of the person's own replace that root's would not meet: the
// new file could not be given the original's owner, group, mode or
// extended attributes. Nothing was left of it.
bool not_the_persons_to_give(const fileact::act_failure_t& e) {
    return e.error() == EPERM && (e.step() == fileact::act_step_t::owner || e.step() == fileact::act_step_t::mode ||
                                  e.step() == fileact::act_step_t::xattr);
}

} // namespace

void replace_file(const pel::file_result_t& result, const std::string& cured, const pel::file_identity_t& sent,
                  bool monitor) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot rewrite")) {
        cure_ended(path, monitor);
        return;
    }
    bool handed_over = false;
    action_backup_t backup;
    std::string recorded;
    root_files_t files;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        if (pel::file_identity_t::of(path) != sent)
            throw changed_meanwhile(path);
        bool as_root = !fs::access_to_dir(path);
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::replace;
        request.path = reachable_path(path);
        request.judged = sent;
        if (as_root)
            files = root_files_t::made_for(request);
        action_record_t action = new_action_record(result, monitor, record, as_root, request);
        recorded = record_new_action(action, "cannot cure");
        backup = action_backup_t::if_wanted(record, sent, "cannot cure", changed_text(), backup_path(action));
        fileact::step_reached("backup made");
        if (!as_root) {
            fileact::replace_names_t names;
            names.temp = action.aside;
            // The new file, written, is named in the record before it has a
            // name in the folder: an end from then on finds and settles it.
            names.before_link = [&action, &recorded](const pel::file_identity_t& made) {
                action.made = std::make_pair(static_cast<uint64_t>(made.device), static_cast<uint64_t>(made.inode));
                rewrite_action(recorded, action);
            };
            // A file that is not the person's alone to give (another user's
            // in a folder they may write) is refused before anything is
            // written, and root is asked as for a folder they may not write.
            boost::optional<pel::file_identity_t> made;
            try {
                made = fileact::replace_entry(
                    request.path, sent, [&cured](int fd) { fileact::write_all(fd, cured); }, names);
            } catch (const fileact::act_failure_t& e) {
                if (!not_the_persons_to_give(e))
                    throw cannot_cure(path, act_reason(e, changed_text()));
                as_root = true;
            }
            if (made) {
                fileact::step_reached("done");
                backup.keep();
                replaced(result, monitor);
                look_after_cure(path, *made);
            } else {
                // Root's now: its record says so before root is asked.
                files = root_files_t::made_for(request);
                action.as_root = true;
                action.request = request;
                action.aside.clear();
                action.made = boost::none;
                try {
                    rewrite_action(recorded, action);
                } catch (const std::exception& e) {
                    throw cannot_cure(path, e.what());
                }
            }
        }
        if (as_root) {
            replace_as_root(result, cured, sent, backup, monitor, request, files, recorded);
            handed_over = true;
        }
    } catch (const std::exception& e) {
        backup.drop();
        report_failure(e.what());
        handed_over = false;
    }
    if (!handed_over) {
        files.remove();
        if (!recorded.empty())
            remove_action(recorded);
        ended(path, monitor);
    }
}

} // namespace pel_actions
