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
#include "hubsetup/port_text.h"
#include "hubsetup/run_script.h"
#include "hubsetup/show_warning.h"
#include "hubsetup/stale_monitor_pid.h"
#include "base/script_value.h"

namespace hubsetup {

namespace {

// What the user gave at the press of OK, used by its every step: the fields
// cannot change meanwhile, and what was checked is what is sent.
struct given_t {
    std::string address;
    int port = 0;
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
// as it is, and the field; null when every field can go. Nothing is sent
// that the person did not give or the script did not print: a setting that
// could not be read stays unknown until the person sets it.
struct refusal_t {
    const char* word = nullptr;
    GtkWidget* field = nullptr;
};
refusal_t refusal() {
    const struct {
        bool refused;
        GtkWidget* field;
        const char* word;
    } checks[] = {
        {!given.mode_known, widgets.checkbutton,
         gettext("Whether to use central protection could not be read. Set \"Use central protection server\" "
                 "and press OK again.")},
        {pel_utils::has_control_character(given.address), widgets.entry,
         gettext("The server address holds a line break or another control character. Remove it and press OK "
                 "again.")},
        {given.address.empty(), widgets.entry, gettext("address is empty!")},
        {given.port == 0, widgets.spin,
         gettext("The server port must be a whole number from 1 to 65535. Enter it and press OK again.")},
        {!given.key_file_known, widgets.filechooser,
         gettext("The public key file could not be read. Choose the file again, or press Clear for none, and "
                 "press OK again.")},
        {pel_utils::has_control_character(given.key_file), widgets.filechooser,
         gettext("The name of the key file holds a line break or another control character. Choose the file "
                 "again or clear it.")},
        {!g_utf8_validate(given.key_file.data(), static_cast<gssize>(given.key_file.size()), nullptr),
         widgets.filechooser,
         gettext("The name of the key file is not UTF-8 text, so it could not be read back. Rename the file or "
                 "choose another one.")},
        {pel_utils::has_control_character(given.login), widgets.login_entry,
         gettext("The login holds a line break or another control character. Remove it and press OK again.")},
        {pel_utils::has_control_character(given.password), widgets.pass_entry,
         gettext("The password holds a line break or another control character. Remove it and press OK again.")},
    };
    for (const auto& c : checks)
        if (c.refused)
            return refusal_t{c.word, c.field};
    return refusal_t();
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
                             std::to_string(given.port), "-r"});
    if (!given.key_file.empty())
        argv.insert(argv.end(), {"-k", given.key_file});
    const std::string command = apply_text(argv, given.key_file);
    const std::string failed = gettext("The agent configuration script could not apply the settings.");
    run_script(argv, command, failed, nullptr, script_apply_bound_ms,
               [command, failed](bool worked, const command_result_t& run) {
                   if (!worked) {
                       back_to_user(widgets.ok_button);
                       return;
                   }
                   if (run.status != 0) {
                       const std::string failure = failure_text(run);
                       log_error(failure);
                       show_warning(failed, failure);
                       back_to_user(widgets.ok_button);
                       return;
                   }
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
    // The port as the field shows it, not the field's own value, which keeps
    // the last number while the text is empty and turns a number past its
    // range into 65535.
    given.port = port_of(entry_text(widgets.spin));
    given.mode = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.checkbutton));
    given.mode_known = !gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(widgets.checkbutton));
    given.key_file = key_file();
    given.key_file_known = key_file_known();
    given.login = entry_text(widgets.login_entry);
    given.password = entry_text(widgets.pass_entry);
    // Every check comes before the first step: a refused OK touches neither
    // the agent nor the script.
    const refusal_t refused = refusal();
    if (refused.word) {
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
