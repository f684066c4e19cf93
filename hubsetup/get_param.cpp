#include "hubsetup/get_param.h"

#include <algorithm>

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/run_command.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

void get_param(const std::string& key, std::string& value) {
    const std::vector<std::string> argv = {"sh", paths::script(), "-s", key};
    const std::string command = command_text(argv);
    log_debug("run:" + command);
    const command_result_t run = run_command(argv);
    if (!run.started) {
        log_error(command + " - " + run.failure);
        show_warning(command + "\n\n" + run.failure);
        return;
    }
    log_debug("status = " + std::to_string(run.status));
    if (!run.err.empty()) {
        log_error(run.err);
        show_warning(command + "\n\n" + run.err);
    }
    value = run.out;
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
}

} // namespace hubsetup
