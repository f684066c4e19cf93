#include "hubsetup/agent_commands.h"

#include <algorithm>
#include <vector>

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/run_script.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

namespace {

// A run that did its work and ended with status 0. A failure that the run
// itself did not report yet is logged and shown here.
bool succeeded(bool worked, const std::string& command, const command_result_t& run) {
    if (!worked)
        return false;
    const std::string failure = failure_text(run);
    if (failure.empty())
        return true;
    log_error(command + " - " + failure);
    show_warning(command + "\n\n" + failure);
    return false;
}

} // namespace

void drop_pwd(std::function<void(bool)> done) {
    const std::vector<std::string> argv = {paths::agent(), "-d"};
    const std::string command = command_text(argv);
    run_script(argv, command, nullptr, agent_bound_ms,
               [command, done](bool worked, const command_result_t& run) { done(succeeded(worked, command, run)); });
}

void set_login_pass(const std::string& login, const std::string& password, std::function<void(bool)> done) {
    if (login.empty()) {
        done(true);
        return;
    }
    std::string input = login + "\n" + password + "\n";
    const std::vector<std::string> argv = {paths::agent(), "-p"};
    const std::string command = command_text(argv);
    // The credentials themselves are never logged.
    run_script(argv, command, &input, agent_bound_ms,
               [command, done](bool worked, const command_result_t& run) { done(succeeded(worked, command, run)); });
    std::fill(input.begin(), input.end(), '\0');
}

} // namespace hubsetup
