/*
 * Gathers what the central-protection page's forms share: process-wide paths and the dialog
 * program, built once on first call; the status text and icon picked from the mode and the agent's
 * status; a read of one script setting that runs with a bound and reports back through a callback;
 * and a root start of the dialog with flags added for that one start. The dialog program and its
 * watch live as function-local statics, so every caller gets the same pair.
 */
#include "windows/es_settings/es_helpers.h"

#include <libintl.h>

#include "agent/agent.h"
#include "base/pel_process_bounded.h"
#include "base/pel_su.h"
#include "base/script_value.h"
#include "base/staged_wait.h"
#include "base/values.h"
#include "desktop/get_pel_su.h"
#include "log/pel_log.h"
#include "windows/es_settings/agent_dialog_question.h"
#include "windows/es_settings/agent_dialog_watch.h"

namespace pel {

pel_su_t* agent_config_gui() {
    static const std::string program = values::kavex_bin_dir() + "/hubsetup-gui";
    // Built on first call; the watch is constructed after `gui`, so it is destroyed before it at
    // exit.
    static pel_su_t gui(pel_su_t::command_t{program}, &get_pel_su);
    // Every start is told of once it is over, whichever page started it.
    static const es_settings::agent_dialog_watch_t watch(gui, es_settings::dialog_lock_file());
    return &gui;
}

namespace es_settings {

const std::string& dialog_lock_file() {
    static const std::string path = values::agent_dialog_lock_file();
    return path;
}

const std::string& agent_script() {
    static const std::string path = values::kavex_bin_dir() + "/scripts/hubsetup/hubsetup.sh";
    return path;
}

// The checks run in order: mode off wins, then an agent that is not ok gives its own description,
// and only then online or unavailable.
std::string es_status_text(bool es_mode, const pel_agent_status_t& status) {
    if (!es_mode)
        return gettext("Central protection mode is not activated");
    if (!status.es_ok())
        return status.nice_desc();
    if (status.es_online())
        return gettext("Connection to server is successfully established.");
    return gettext("Server is temporarily unavailable.");
}

void es_status_icon(bool es_mode, const pel_agent_status_t& status, GtkWidget* image) {
    const char* stock = "gtk-no";
    // Online outranks waiting or ok, so an online agent always gets gtk-yes even when it also
    // reports waiting.
    if (es_mode && status.es_online())
        stock = "gtk-yes";
    else if (es_mode && (status.es_wait() || status.es_ok()))
        stock = "gtk-jump-to";
    gtk_image_set_from_stock(GTK_IMAGE(image), stock, GTK_ICON_SIZE_MENU);
}

unsigned int agent_script_read_bound_ms() { return staged_wait_ms("KAVEX_TEST_AGENT_SCRIPT_BOUND_MS", 30 * 1000); }

// Both bounds read the same variable, so a staged value shortens reads and applies alike; unset,
// they are 30000 and 180000 ms.
unsigned int agent_script_apply_bound_ms() { return staged_wait_ms("KAVEX_TEST_AGENT_SCRIPT_BOUND_MS", 180 * 1000); }

void query_agent_setting(const std::string& key, const agent_setting_done_t& done) {
    start_bounded(agent_script(), {agent_script(), "-s", key}, agent_script_read_bound_ms(),
                  [done](const bounded_run_t& run) {
                      agent_setting_t setting;
                      // A run's failure wins over its output; output that script_value rejects
                      // leaves `value` empty and `known` false.
                      if (!run.failure.empty())
                          setting.failure = run.failure;
                      else if (pel_utils::script_value(run.out, setting.value))
                          setting.known = true;
                      else
                          setting.failure = "the value holds a line break, another control character or no UTF-8";
                      done(setting);
                  });
}

void start_agent_config_gui() {
    try {
        const pel_agent_status_t status = agent().get_status();
        pel_su_t* gui = agent_config_gui();
        // Kept so that -l and -c hold for this start only; without the restore, each later start
        // would push another copy of the flags.
        const pel_su_t::command_t previous = gui->get_command();
        pel_su_t::command_t command = previous;
        if (status.require_login())
            command.push_back("-l");
        if (status.bad_creds())
            command.push_back("-c");
        // What runs as root is said in root's question.
        gui->set_command(command, agent_dialog_question(command));
        try {
            gui->start();
        } catch (...) {
            // Restored before rethrowing, so a failed start also leaves the plain command.
            gui->set_command(previous);
            throw;
        }
        gui->set_command(previous);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_INFO, e.what());
    }
}

} // namespace es_settings
} // namespace pel
