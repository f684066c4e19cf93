#include "threats/monitor_file_action.h"

#include <libintl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/file_result.h"
#include "threats/judged_file.h"
#include "threats/pel_actions.h"

namespace pel {

boost::optional<file_identity_t> notified_file(const std::string& path) {
    const boost::optional<file_identity_t> file = file_identity_t::of(path);
    if (file)
        return file;
    const int error = errno;
    const std::string why = error == EINVAL ? gettext("is not a regular file") : pel_utils::errno_text(error);
    pel_actions::report_failure(gettext("cannot get information for file ") + pel_utils::display_path(path) + " - " +
                                why);
    return boost::none;
}

bool notified_file_usable(const std::string& path) { return notified_file(path).has_value(); }

void apply_monitor_action(kavex::ipc::action_t action, const std::string& path, const std::string& report,
                          const file_identity_t& judged) {
    if (action == kavex::ipc::action_pass) {
        // The file stays; the threat's row, listed when it arrived, no
        // longer waits for the user.
        if (pel_actions::env().add_to_results)
            pel_actions::env().add_to_results(file_result_t(path, file_result_t::src_monitor, report,
                                                            std::time(nullptr), kavex::ipc::action_status_ignored));
        return;
    }
    if (action != kavex::ipc::action_move && action != kavex::ipc::action_truncate && action != kavex::ipc::action_cure)
        return;
    // Something else may have been put at the path since the monitor told
    // of it.
    if (!notified_file_usable(path))
        return;
    // The time of the action, which the Results page shows.
    const file_result_t record(path, file_result_t::src_monitor, report, std::time(nullptr),
                               kavex::ipc::action_status_nothing);
    switch (action) {
    case kavex::ipc::action_move:
        // Another regular file at the path than the judged one is left
        // alone by the action itself, which says so.
        pel_actions::move(record, true, judged);
        break;
    case kavex::ipc::action_truncate:
        pel_actions::remove(record, true, judged);
        break;
    default:
        if (still_judged("cannot cure", path, judged))
            pel_actions::cure(record, true);
        break;
    }
}

} // namespace pel
