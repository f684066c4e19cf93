#include "hubsetup/run_script.h"

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

const unsigned int script_read_bound_ms = 30 * 1000;
// Long enough for a script that waits for a server that does not answer (a
// connection attempt alone may take two minutes); the user can cancel sooner.
const unsigned int script_apply_bound_ms = 180 * 1000;
const unsigned int agent_bound_ms = 30 * 1000;

void run_script(const std::vector<std::string>& argv, const std::string& command, const std::string& failed,
                const std::string* input, unsigned int bound_ms, script_done_t done) {
    log_debug("run:" + command);
    start_command(argv, input, run_bound_ms(bound_ms), [command, failed, done](const command_result_t& run) {
        if (run.started)
            log_debug("status = " + std::to_string(run.status));
        // Not started, not watched to its end or stopped at its bound:
        // whatever its status says, the run did not do its work.
        if (!run.failure.empty()) {
            log_error(command + " - " + run.failure);
            show_warning(failed, run.failure);
            done(false, run);
            return;
        }
        done(true, run);
    });
}

} // namespace hubsetup
