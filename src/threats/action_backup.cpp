#include "threats/action_backup.h"

#include <libintl.h>

#include <exception>

#include "base/values.h"
#include "fileact/act_failure.h"
#include "fileact/copy_entry.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/file_act_paths.h"

namespace pel_actions {

bool backup_wanted() { return env().keep_backup && env().keep_backup(); }

void make_backup(const action_record_t& action, const char* refusal, const std::string& changed) {
    if (action.backup.empty())
        return;
    const std::string& path = action.result.path;
    // A name of our own in the per-user temporary folder, on the file system
    // of the Quarantine: the copy only moves in. Made exclusively, from the
    // judged file only.
    try {
        fileact::copy_options_t options;
        options.keep_times = true;
        fileact::copy_entry(action.request.path, action.request.judged, reachable_tmp_dir(), action.backup, options);
    } catch (const fileact::act_failure_t& e) {
        // Another file at the path is the action's refusal, not the backup's.
        if (e.step() == fileact::act_step_t::changed)
            throw cannot(refusal, path, changed);
        throw cannot(refusal, path,
                     std::string(gettext("cannot make a backup in")) + " " + pel::values::quarantine() + " - " +
                         act_reason(e, changed));
    } catch (const std::exception& e) {
        throw cannot(refusal, path,
                     std::string(gettext("cannot make a backup in")) + " " + pel::values::quarantine() + " - " +
                         e.what());
    }
}

} // namespace pel_actions
