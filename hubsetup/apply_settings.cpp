#include "hubsetup/apply_settings.h"

#include <libintl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "hubsetup/agent_commands.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/key_file_view.h"
#include "hubsetup/phase_view.h"
#include "hubsetup/outcome_record.h"
#include "hubsetup/run_script.h"
#include "hubsetup/show_warning.h"
#include "hubsetup/stale_monitor_pid.h"
#include "base/agent_server_fields.h"

namespace hubsetup {

namespace {

// What the user gave at the press of OK, used by its every step: the fields
// cannot change meanwhile, and what was checked is what is sent.
struct given_t {
    std::string address;
    std::string port_text;
    bool mode = false;
    bool mode_known = false;
    std::string key_file;
    bool key_file_known = false;
    std::string login;
    std::string password;
};
given_t given;

void forget_given() {
    std::fill(given.password.begin(), given.password.end(), '\0');
    given = given_t();
}

// The window is the person's again, the keyboard on `control`: the button
// that started the run, or the field a box named.
void back_to_user(GtkWidget* control) {
    forget_given();
    set_phase(phase_editing);
    focus_control(control);
}

std::string entry_text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// The word for the first field, in the window's order, that OK cannot send
// as it is, and the field; no field when every field can go. Nothing is sent
// that the person did not give or the script did not print: a setting that
// could not be read stays unknown until the person sets it. The fields are
// checked as the editable central-protection page checks them.
struct refusal_t {
    std::string word;
    GtkWidget* field = nullptr;
};
refusal_t refusal() {
    if (!given.mode_known)
        return refusal_t{gettext("Whether to use central protection could not be read. Set \"Use central protection "
                                 "server\" and press OK again."),
                         widgets.checkbutton};
    pel_utils::agent_server_fields_t fields;
    fields.address = given.address;
    fields.port_text = given.port_text;
    fields.key_file = given.key_file;
    fields.key_file_known = given.key_file_known;
    fields.login = given.login;
    fields.password = given.password;
    const boost::optional<pel_utils::agent_field_refusal_t> refused =
        pel_utils::refused_agent_field(fields, gettext("OK"));
    // The password stays in memory no longer than the given one.
    std::fill(fields.password.begin(), fields.password.end(), '\0');
    if (!refused)
        return refusal_t();
    switch (refused->field) {
    case pel_utils::agent_field_t::address:
        return refusal_t{refused->text, widgets.entry};
    case pel_utils::agent_field_t::port:
        return refusal_t{refused->text, widgets.spin};
    case pel_utils::agent_field_t::key_file:
        return refusal_t{refused->text, widgets.filechooser};
    case pel_utils::agent_field_t::login:
        return refusal_t{refused->text, widgets.login_entry};
    case pel_utils::agent_field_t::password:
        break;
    }
    return refusal_t{refused->text, widgets.pass_entry};
}

// The apply run, for the log: the key file quoted as it was always shown.
std::string apply_text(const std::vector<std::string>& argv, const std::string& key_file) {
    std::vector<std::string> shown(argv.begin(), argv.end() - (key_file.empty() ? 0 : 1));
    std::string text = command_text(shown);
    if (!key_file.empty())
        text += " '" + key_file + "'";
    return text;
}

void run_apply() {
    remove_stale_monitor_pid();

    // Every value is an argument of its own: nothing the user typed is split
    // again, run as root.
    std::vector<std::string> argv = {"sh"};
    if (level == level_debug)
        argv.push_back("-x");
    argv.insert(argv.end(), {paths::script(), "-e", given.mode ? "yes" : "no", "-a", given.address, "-p",
                             std::to_string(pel_utils::port_of(given.port_text)), "-r"});
    if (!given.key_file.empty())
        argv.insert(argv.end(), {"-k", given.key_file});
    const std::string command = apply_text(argv, given.key_file);
    const std::string failed = gettext("The agent configuration script could not apply the settings.");
    outcome_applying();
    run_script(argv, command, failed, nullptr, script_apply_bound_ms,
               [command, failed](bool worked, const command_result_t& run) {
                   if (!worked) {
                       // Stopped at its bound, or not watched to its end: it
                       // may have stored some of the settings.
                       outcome_after_apply(false, !run.started);
                       back_to_user(widgets.ok_button);
                       return;
                   }
                   if (run.status != 0) {
                       outcome_after_apply(false, true);
                       const std::string failure = failure_text(run);
                       log_error(failure);
                       show_warning(failed, failure);
                       back_to_user(widgets.ok_button);
                       return;
                   }
                   outcome_after_apply(true, true);
                   forget_given();
                   exit_status = 0;
                   gtk_main_quit();
               });
}

void after_credentials(bool sent) {
    if (!sent) {
        back_to_user(widgets.ok_button);
        return;
    }
    run_apply();
}

void after_drop(bool dropped) {
    if (!dropped) {
        back_to_user(widgets.ok_button);
        return;
    }
    set_login_pass(given.login, given.password, after_credentials);
}

} // namespace

void apply_settings() {
    if (phase != phase_editing)
        return;
    given.address = entry_text(widgets.entry);
    // The port as the field shows it, not the field's own value.
    given.port_text = entry_text(widgets.spin);
    given.mode = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.checkbutton));
    given.mode_known = !gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(widgets.checkbutton));
    given.key_file = key_file();
    given.key_file_known = key_file_known();
    given.login = entry_text(widgets.login_entry);
    given.password = entry_text(widgets.pass_entry);
    // Every check comes before the first step: a refused OK touches neither
    // the agent nor the script.
    const refusal_t refused = refusal();
    if (refused.field) {
        log_error(refused.word);
        show_warning(refused.word);
        forget_given();
        focus_control(refused.field);
        return;
    }
    set_phase(phase_applying);
    if (need_drop_pwd)
        drop_pwd(after_drop);
    else
        after_drop(true);
}

} // namespace hubsetup
