/*
 * Builds a root action for a file of the Quarantine, either giving its group and mode back or
 * restoring it to its place, and hands it to root through ask_root. Both public functions fill a
 * record with roots_record, set the path root acts on and the identity root must find there, and
 * then call ask_root. ask_root holds the file, makes a scratch report file, records the action and
 * runs root's command. When root ends, its callback ends the recorded action, releases the file
 * and then calls the optional ended callback.
 */
#include "threats/root_give_back.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>

#include <boost/make_shared.hpp>

#include "base/display_name.h"
#include "base/path_utils.h"
#include "log/pel_log.h"
#include "threats/action_end.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/file_act_paths.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"
#include "threats/root_action_end.h"
#include "threats/root_file_act.h"

namespace pel_actions {

namespace {

// Records the action and has root do it; the file is held from other
// actions until it has ended.
void ask_root(action_record_t action, const char* refusal, const boost::function<void()>& ended = {}) {
    const std::string path = action.result.path;
    // When take_file refuses, nothing is recorded or asked.
    if (!take_file(path, refusal))
        return;
    boost::shared_ptr<const held_tmp_t> report;
    std::string recorded;
    try {
        // The report file is made before recording so that its path goes into the record; if
        // either step throws, the report (if made) is removed and the file released, leaving no
        // record behind.
        report = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
        action.request.report = report->path();
        recorded = record_new_action(action, refusal);
    } catch (const std::exception& e) {
        report_failure(e.what());
        if (report)
            report->remove();
        release_file(path);
        return;
    }
    try {
        act_as_root(
            action.request,
            [recorded, action, path, ended](const root_act_end_t& end) {
                end_roots_action(recorded, action, end);
                release_file(path);
                if (ended)
                    ended();
            },
            report);
    } catch (const std::exception& e) {
        // The record already exists here, so it is ended at once with evidence that root never
        // began, and the file is released.
        act_evidence_t evidence;
        evidence.not_begun = std::string(cannot(refusal, path, e.what()).what());
        end_action(recorded, action, evidence);
        release_file(path);
    }
}

action_record_t roots_record(const pel::file_result_t& result, fileact::act_kind_t kind, uint32_t uid, uint32_t gid,
                             uint32_t mode) {
    action_record_t action;
    action.as_root = true;
    action.result = result;
    action.request.kind = kind;
    action.request.uid = uid;
    action.request.gid = gid;
    // The request keeps only the permission and special bits, e.g. 0100644 becomes 0644, while the
    // record keeps the full mode.
    action.request.mode = mode & 07777;
    action.uid = uid;
    action.gid = gid;
    action.mode = mode;
    return action;
}

} // namespace

void give_back_as_root(const std::string& path, const pel::file_identity_t& restored, uint32_t uid, uint32_t gid,
                       uint32_t mode) {
    pel::file_result_t result;
    result.path = path;
    action_record_t action = roots_record(result, fileact::act_kind_t::give, uid, gid, mode);
    // No rows: the restore listed the file already.
    action.monitor = true;
    action.request.path = reachable_path(path);
    action.request.judged = restored;
    ask_root(action, "cannot give");
}

void restore_as_root(const std::string& stored, const pel::file_identity_t& chosen, const pel::file_result_t& result,
                     uint32_t uid, uint32_t gid, uint32_t mode, bool on_scan_page,
                     const boost::function<void()>& ended) {
    action_record_t action = roots_record(result, fileact::act_kind_t::restore, uid, gid, mode);
    // Set only when the scan page does not show the result itself.
    action.monitor = !on_scan_page;
    action.request.path = reachable_path(stored);
    action.request.judged = chosen;
    const std::string place = reachable_path(result.path);
    // Splits the reachable form of the original path into the destination folder and name root
    // writes to.
    action.request.to_folder = pel_utils::dir_name(place);
    action.request.to_name = pel_utils::base_name(place);
    ask_root(action, "cannot restore", ended);
}

} // namespace pel_actions
