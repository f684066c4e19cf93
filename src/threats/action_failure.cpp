#include "threats/action_failure.h"

#include <syslog.h>

#include "log/pel_log.h"
#include "threats/actions_env.h"

namespace pel_actions {

void report_failure(const std::string& text) {
    PEL_LOG(LOG_WARNING, text);
    if (env().journal)
        env().journal(pel::notify::errors, text);
}

} // namespace pel_actions
