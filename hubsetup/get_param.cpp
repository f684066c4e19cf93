#include "hubsetup/get_param.h"

#include <algorithm>

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/run_script.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

void get_param(const std::string& key, std::string& value) {
    const std::vector<std::string> argv = {"sh", paths::script(), "-s", key};
    const std::string command = command_text(argv);
    command_result_t run;
    if (!run_script(argv, command, run))
        return;
    if (!run.err.empty()) {
        log_error(run.err);
        show_warning(command + "\n\n" + run.err);
    }
    value = run.out;
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
}

} // namespace hubsetup
