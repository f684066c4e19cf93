#include "hubsetup/run_script.h"

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

bool run_script(const std::vector<std::string>& argv, const std::string& command, command_result_t& run) {
    log_debug("run:" + command);
    run = run_command(argv);
    if (run.started)
        log_debug("status = " + std::to_string(run.status));
    // Not started, or not watched to its end: whatever its status says, the
    // run did not do its work.
    if (!run.failure.empty()) {
        log_error(command + " - " + run.failure);
        show_warning(command + "\n\n" + run.failure);
        return false;
    }
    return true;
}

} // namespace hubsetup
