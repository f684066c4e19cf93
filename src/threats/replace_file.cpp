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

#include "base/display_name.h"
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
#include "threats/action_end.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/file_act_paths.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"
#include "threats/pel_actions.h"
#include "threats/root_file_act.h"
#include "threats/root_action_end.h"

namespace pel_actions {

namespace {

pel::pel_error_t cannot_cure(const std::string& path, const std::string& reason) {
    return pel_actions::cannot("cannot cure", path, reason);
}

std::string changed_text() { return gettext("the file changed while it was being cured"); }

pel::pel_error_t changed_meanwhile(const std::string& path) { return cannot_cure(path, changed_text()); }

// The end of a cure: the file is free and its rows say what their records
// say, cured or as before.
void ended(const std::string& path, bool monitor) {
    release_file(path);
    cure_ended(path, monitor);
}

// The files of root's cure in the per-user temporary folder, made and held
// here before the action's record names them and until root's program has
// ended: the cured content it copies, and its report.
struct root_files_t {
    boost::shared_ptr<const held_tmp_t> content;
    boost::shared_ptr<const held_tmp_t> report;

    // Makes both and names them in the request; throws pel_error_t
    // ("cannot cure <path> - cannot write <the folder>: <why>").
    static root_files_t made_for(fileact::act_request_t& request, const std::string& path) {
        root_files_t files;
        try {
            files.content = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
            files.report = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
        } catch (const pel::pel_error_t& e) {
            files.remove();
            throw cannot_cure(path, e.what());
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
// file's place; the action ends when root's program has ended. Returns once
// the program is under way; throws when it cannot start.
void replace_as_root(const std::string& recorded, const action_record_t& action, const std::string& cured,
                     const root_files_t& files, bool monitor) {
    const boost::shared_ptr<const held_tmp_t> copy = files.content;
    try {
        fileact::write_all(copy->fd(), cured);
        fileact::sync_file(copy->fd());
    } catch (const fileact::act_failure_t& e) {
        throw cannot_cure(action.result.path, std::string(gettext("cannot write")) + " " + copy->path() + ": " +
                                                  pel_utils::errno_text(e.error()));
    }
    const std::string path = action.result.path;
    act_as_root(
        action.request,
        [recorded, action, copy, path, monitor](const root_act_end_t& end) {
            end_roots_action(recorded, action, end);
            ended(path, monitor);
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
                  bool monitor, const boost::optional<std::string>& rows_report) {
    const std::string& path = result.path;
    if (!take_file(path, "cannot rewrite")) {
        cure_ended(path, monitor);
        return;
    }
    std::string recorded;
    action_record_t action;
    root_files_t files;
    bool as_root = false;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot rewrite the disk")) + " " +
                                           pel_utils::display_path(path));
        const pel::qu_file_t record = get_qu_file(result);
        if (pel::file_identity_t::of(path) != sent)
            throw changed_meanwhile(path);
        as_root = !fs::access_to_dir(path);
        fileact::act_request_t request;
        request.kind = fileact::act_kind_t::replace;
        request.path = reachable_path(path);
        request.judged = sent;
        if (as_root)
            files = root_files_t::made_for(request, path);
        // The name of the backup, made and given up in the temporary folder:
        // where it cannot be made, the cure is not done, and says so.
        try {
            action = new_action_record(result, monitor, record, as_root, request, rows_report);
        } catch (const pel::pel_error_t& e) {
            throw cannot_cure(path, e.what());
        }
        recorded = record_new_action(action, "cannot cure");
    } catch (const std::exception& e) {
        report_failure(e.what());
        files.remove();
        ended(path, monitor);
        return;
    }
    act_evidence_t evidence;
    try {
        make_backup(action, "cannot cure", changed_text());
        fileact::step_reached("backup made");
        if (!as_root) {
            fileact::act_names_t names;
            names.aside = action.aside;
            // The new file, written, is named in the record before it has a
            // name in the folder: an end from then on finds and settles it.
            // A record that cannot take it (a full disk) stops the cure
            // before its step: told as a cure not done to the file.
            names.before_link = [&action, &recorded, &path](const pel::file_identity_t& made) {
                action.made = std::make_pair(static_cast<uint64_t>(made.device), static_cast<uint64_t>(made.inode));
                try {
                    rewrite_action(recorded, action);
                } catch (const std::exception& e) {
                    throw cannot_cure(path, e.what());
                }
            };
            names.before_unlink = [&action, &recorded](const std::string&) {
                action.set = true;
                rewrite_action(recorded, action);
            };
            // A file that is not the person's alone to give (another user's
            // in a folder they may write) is refused before anything is
            // written, and root is asked as for a folder they may not write.
            fileact::act_outcome_t said;
            try {
                fileact::replace_entry(
                    action.request.path, sent, [&cured](int fd) { fileact::write_all(fd, cured); }, names);
                fileact::step_reached("done");
                said.done = sent;
                evidence.own = said;
            } catch (const fileact::act_failure_t& e) {
                if (!not_the_persons_to_give(e)) {
                    said.step = e.step();
                    said.error = e.error();
                    evidence.own = said;
                } else {
                    // Root's now: its record says so before root is asked.
                    files = root_files_t::made_for(action.request, path);
                    action.as_root = true;
                    action.aside.clear();
                    action.made = boost::none;
                    action.set = false;
                    rewrite_action(recorded, action);
                    as_root = true;
                }
            }
        }
        if (as_root) {
            replace_as_root(recorded, action, cured, files, monitor);
            return;
        }
    } catch (const std::exception& e) {
        evidence.not_begun = e.what();
    }
    end_action(recorded, action, evidence);
    ended(path, monitor);
}

} // namespace pel_actions
