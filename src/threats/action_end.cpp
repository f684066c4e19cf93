#include "threats/action_end.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <set>
#include <vector>

#include "base/path_utils.h"
#include "base/pel_translator.h"
#include "fileact/step_hook.h"
#include "log/pel_log.h"
#include "threats/action_failure.h"
#include "threats/action_judgement.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/kept_copies.h"
#include "threats/own_folder.h"
#include "threats/other_names.h"
#include "threats/pel_ipc_utils.h"

namespace pel_actions {

namespace {

// The records whose end was told, waiting for one store of everything
// told meanwhile: a batch of actions costs one store, not one each.
std::vector<std::string>& told_records() {
    static std::vector<std::string> names;
    return names;
}
bool store_asked = false;

void remove_once_stored() {
    store_asked = false;
    std::vector<std::string> names;
    names.swap(told_records());
    const auto remove_all = [names] {
        for (const std::string& name : names)
            remove_action(name);
    };
    if (env().when_stored)
        env().when_stored(remove_all);
    else
        remove_all();
}

void remove_when_stored(const std::string& name) {
    told_records().push_back(name);
    if (store_asked)
        return;
    store_asked = true;
    // After the jobs that append the journal lines told so far.
    if (env().post)
        env().post(&remove_once_stored);
    else
        remove_once_stored();
}

void tell(const action_record_t& record, bool line) {
    const told_t& told = *record.told;
    if (line && !told.text.empty()) {
        PEL_LOG(told.type == pel::notify::errors ? LOG_WARNING : LOG_INFO, told.text);
        if (env().journal_at)
            env().journal_at(told.type, told.text, told.time);
        else if (env().journal)
            env().journal(told.type, told.text);
    }
    if (!told.status)
        return;
    pel::file_result_t changed = record.result;
    if (record.rows_report)
        changed.report = *record.rows_report;
    changed.action_status = *told.status;
    changed.time = told.time;
    if (env().add_to_results)
        env().add_to_results(changed);
    if (!record.monitor && env().add_to_scan_page)
        env().add_to_scan_page(changed);
    // The rows say too that the file is still at its other names.
    const std::string others = other_names_text(record.others, record.request.kind == fileact::act_kind_t::replace);
    if (!others.empty() && env().show_on_rows)
        env().show_on_rows(record.result.path, record.monitor,
                           pel::tr()->tr(pel_ipc_utils::get_action_status_name_from_action_status(*told.status)) +
                               " - " + others);
}

// The scratch files of root's action, once what they held is judged and in
// the record: only our own names in the per-user temporary folder.
void drop_scratch(const action_record_t& record) {
    if (record.request.report.empty() && record.request.content.empty())
        return;
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        return;
    for (const std::string& path : {record.request.report, record.request.content}) {
        const std::string name = pel_utils::base_name(path);
        if (!path.empty() && is_scratch_name(name) && pel_utils::dir_name(path) == tmp.path())
            ::unlinkat(tmp.fd(), name.c_str(), 0);
    }
}

} // namespace

void end_action(const std::string& name, action_record_t& record, const act_evidence_t& evidence) {
    told_t told;
    try {
        told = judge_action(record, name, evidence);
    } catch (const std::exception& e) {
        // Nothing proven: the record stays for the next start to judge.
        report_failure(e.what());
        return;
    }
    told.time = std::time(nullptr);
    record.told = told;
    bool kept = true;
    try {
        rewrite_action(name, record);
    } catch (const std::exception& e) {
        // No room for it (a full disk, no free inode): most often what
        // stopped the action itself.
        PEL_LOG(LOG_WARNING, e.what());
        kept = false;
    }
    // A copy that neither the Quarantine nor "kept" could take waits on the
    // record: it stays for the next start to try again.
    const bool waits = !copies_waiting(record).empty();
    // A record that cannot say what is told goes before it is told, not
    // once the journal is stored (which the same full disk may never let
    // happen): judged again at the next start it would tell an action
    // refused before its first step as one the program's end cut off, and
    // one done a second time. What its end had to finish is finished.
    if (!kept && !waits)
        remove_action(name);
    tell(record, true);
    tell_held_backup(record);
    fileact::step_reached("told");
    drop_scratch(record);
    if (kept && !waits)
        remove_when_stored(name);
}

void tell_again(const std::string& name, const action_record_t& record) {
    const told_t& told = *record.told;
    // A file moved out that still waits is said where it is by its retry
    // below, in the words of the end itself, or where its name holds
    // something else now.
    const std::set<std::string> waiting = copies_waiting(record);
    const bool moved_waits =
        std::any_of(waiting.begin(), waiting.end(), [](const std::string& n) { return is_moved_name(n); });
    const bool line = !moved_waits && !(env().journal_holds && env().journal_holds(told.type, told.text, told.time));
    tell(record, line);
    drop_scratch(record);
    action_record_t kept = record;
    keep_waiting_copies(name, kept);
    if (copies_waiting(kept).empty())
        remove_when_stored(name);
}

} // namespace pel_actions
