/*
 * Reports a failed file action. report_failure logs the text as a warning and, when a journal is
 * set, adds it there as an error; cannot builds "<translated action> <display path> - <reason>".
 */
#include "threats/action_failure.h"

#include <libintl.h>
#include <syslog.h>

#include "base/display_name.h"
#include "log/pel_log.h"
#include "threats/actions_env.h"

namespace pel_actions {

void report_failure(const std::string& text) {
    PEL_LOG(LOG_WARNING, text);
    if (env().journal)
        env().journal(pel::notify::errors, text);
}

pel::pel_error_t cannot(const char* action, const std::string& path, const std::string& reason) {
    return pel::pel_error_t("", std::string(gettext(action)) + " " + pel_utils::display_path(path) + " - " + reason);
}

} // namespace pel_actions
