/*
 * Runs the agent program for two requests beside the window: forgetting its stored password, and
 * taking a login and password. Each request builds its arguments and logged command text, and its
 * callback folds the run's outcome into one bool for `done` through succeeded.
 */
#include "hubsetup/agent_commands.h"

#include <libintl.h>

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
bool succeeded(bool worked, const std::string& command, const std::string& failed, const command_result_t& run) {
    if (!worked)
        return false;
    const std::string failure = failure_text(run);
    // An empty failure text counts as success; otherwise it is logged after the command and shown
    // under the `failed` heading.
    if (failure.empty())
        return true;
    log_error(command + " - " + failure);
    show_warning(failed, failure);
    return false;
}

} // namespace

void drop_pwd(std::function<void(bool)> done) {
    const std::vector<std::string> argv = {paths::agent(), "-d"};
    const std::string command = command_text(argv);
    const std::string failed = gettext("The agent could not forget its stored password.");
    run_script(argv, command, failed, nullptr, agent_bound_ms,
               [command, failed, done](bool worked, const command_result_t& run) {
                   done(succeeded(worked, command, failed, run));
               });
}

void set_login_pass(const std::string& login, const std::string& password, std::function<void(bool)> done) {
    // With no login there is nothing to send: `done(true)` lets the apply chain go on without
    // running the agent.
    if (login.empty()) {
        done(true);
        return;
    }
    std::string input = login + "\n" + password + "\n";
    const std::vector<std::string> argv = {paths::agent(), "-p"};
    const std::string command = command_text(argv);
    const std::string failed = gettext("The agent did not take the login and password.");
    // The credentials themselves are never logged.
    run_script(argv, command, failed, &input, agent_bound_ms,
               [command, failed, done](bool worked, const command_result_t& run) {
                   done(succeeded(worked, command, failed, run));
               });
    // Zeroed once run_script returns, so this copy of the password does not linger in freed
    // memory.
    std::fill(input.begin(), input.end(), '\0');
}

} // namespace hubsetup
