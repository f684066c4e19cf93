#include "threats/action_backup.h"

#include <libintl.h>
#include <unistd.h>

#include <exception>

#include "base/path_utils.h"
#include "base/values.h"
#include "fileact/act_failure.h"
#include "fileact/copy_entry.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/file_act_paths.h"
#include "threats/left_scratch_files.h"
#include "threats/pel_actions.h"

namespace pel_actions {

bool action_backup_t::wanted() { return env().keep_backup && env().keep_backup(); }

action_backup_t action_backup_t::if_wanted(const pel::qu_file_t& record, const pel::file_identity_t& judged,
                                           const char* action, const std::string& changed, const std::string& given) {
    action_backup_t backup;
    if (!wanted())
        return backup;
    // A name of our own in the per-user temporary folder, on the file system
    // of the Quarantine: the copy only moves in. Made exclusively, from the
    // judged file only.
    std::string aside;
    try {
        aside = given.empty() ? unused_tmp_name(scratch_prefix) : given;
        fileact::copy_options_t options;
        fileact::copy_entry(reachable_path(record.current_path), judged, pel_utils::dir_name(aside),
                            pel_utils::base_name(aside), options);
    } catch (const fileact::act_failure_t& e) {
        // Another file at the path is the action's refusal, not the backup's.
        if (e.step() == fileact::act_step_t::changed)
            throw cannot(action, record.current_path, changed);
        throw cannot(action, record.current_path,
                     std::string(gettext("cannot make a backup in")) + " " + pel::values::quarantine() + " - " +
                         act_reason(e, changed));
    } catch (const std::exception& e) {
        throw cannot(action, record.current_path,
                     std::string(gettext("cannot make a backup in")) + " " + pel::values::quarantine() + " - " +
                         e.what());
    }
    backup.record_ = record;
    backup.record_.status.state = "temp";
    backup.aside_ = aside;
    return backup;
}

void action_backup_t::keep() {
    if (aside_.empty())
        return;
    pel::qu_file_t stored = record_;
    stored.current_path = aside_;
    try {
        quarantine().to_quarantine(stored, false);
    } catch (const std::exception& e) {
        report_failure(std::string(gettext("cannot keep a backup of")) + " " + record_.status.original_name + " - " +
                       e.what() + " - " + gettext("the copy is left at") + " " + aside_);
    }
    aside_.clear();
}

void action_backup_t::drop() {
    if (aside_.empty())
        return;
    ::unlink(aside_.c_str());
    aside_.clear();
}

} // namespace pel_actions
