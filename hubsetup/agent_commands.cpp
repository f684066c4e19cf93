#include "hubsetup/agent_commands.h"

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/run_command.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

namespace {

// The agent answers at once; one that hangs must not keep the dialog for good.
const int agent_timeout_seconds = 30;

bool report(const std::string& command, const command_result_t& run) {
    const std::string failure = run.started ? failure_text(run) : run.failure;
    if (failure.empty())
        return true;
    log_error(command + " - " + failure);
    show_warning(command + "\n\n" + failure);
    return false;
}

} // namespace

bool drop_pwd() {
    const std::vector<std::string> argv = {paths::agent(), "-d"};
    const std::string command = command_text(argv);
    log_debug("run:" + command);
    const command_result_t run = run_command(argv, nullptr, agent_timeout_seconds);
    if (run.started)
        log_debug("status = " + std::to_string(run.status));
    return report(command, run);
}

bool set_login_pass() {
    const std::string login_text = gtk_entry_get_text(GTK_ENTRY(widgets.login_entry));
    if (login_text.empty())
        return true;
    std::string input = login_text + "\n" + gtk_entry_get_text(GTK_ENTRY(widgets.pass_entry)) + "\n";
    const std::vector<std::string> argv = {paths::agent(), "-p"};
    const std::string command = command_text(argv);
    // The credentials themselves are never logged.
    log_debug("run:" + command);
    const command_result_t run = run_command(argv, &input, agent_timeout_seconds);
    std::fill(input.begin(), input.end(), '\0');
    if (run.started)
        log_debug("status = " + std::to_string(run.status));
    if (!report(command, run))
        return false;
    gtk_entry_set_text(GTK_ENTRY(widgets.pass_entry), "");
    gtk_entry_set_text(GTK_ENTRY(widgets.login_entry), "");
    return true;
}

} // namespace hubsetup
