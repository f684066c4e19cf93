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
    std::string key_file;
    std::string login;
    std::string password;
};
given_t given;

void forget_given() {
    std::fill(given.password.begin(), given.password.end(), '\0');
    given = given_t();
}

void back_to_user() {
    forget_given();
    set_phase(phase_editing);
}

std::string entry_text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// False, with its word shown and the field focused, when one of the values
// holds a line break or another control character: the script stores each
// value as one line and the agent reads the login and the password as two.
bool acceptable() {
    const struct {
        const std::string& value;
        GtkWidget* field;
        const char* word;
    } fields[] = {
        {given.address, widgets.entry,
         gettext("The server address holds a line break or another control character. Remove it and press OK "
                 "again.")},
        {given.login, widgets.login_entry,
         gettext("The login holds a line break or another control character. Remove it and press OK again.")},
        {given.password, widgets.pass_entry,
         gettext("The password holds a line break or another control character. Remove it and press OK again.")},
        {given.key_file, widgets.filechooser,
         gettext("The name of the key file holds a line break or another control character. Choose the file "
                 "again or clear it.")},
    };
    for (const auto& f : fields) {
        if (!pel_utils::has_control_character(f.value))
            continue;
        const std::string text = f.word;
        log_error(text);
        show_warning(text);
        gtk_widget_grab_focus(f.field);
        return false;
    }
    return true;
}

// The apply run, for people: the key file quoted as it was always shown.
std::string apply_text(const std::vector<std::string>& argv, const std::string& key_file) {
    std::vector<std::string> shown(argv.begin(), argv.end() - (key_file.empty() ? 0 : 1));
    std::string text = command_text(shown);
    if (!key_file.empty())
        text += " '" + key_file + "'";
    return text;
}

void run_apply() {
    if (given.address.empty()) {
        const std::string text = gettext("address is empty!");
        show_warning(text);
        log_error(text);
        back_to_user();
        return;
    }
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
    run_script(argv, command, nullptr, script_apply_bound_ms, [command](bool worked, const command_result_t& run) {
        if (!worked) {
            back_to_user();
            return;
        }
        if (run.status != 0) {
            const std::string failure = failure_text(run);
            log_error(failure);
            show_warning(command + "\n\n" + failure);
            back_to_user();
            return;
        }
        forget_given();
        exit_status = 0;
        gtk_main_quit();
    });
}

void after_credentials(bool sent) {
    if (!sent) {
        back_to_user();
        return;
    }
    run_apply();
}

void after_drop(bool dropped) {
    if (!dropped) {
        back_to_user();
        return;
    }
    set_login_pass(given.login, given.password, after_credentials);
}

} // namespace

void apply_settings() {
    if (phase != phase_editing)
        return;
    given.address = entry_text(widgets.entry);
    given.port = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widgets.spin));
    given.mode = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.checkbutton));
    given.key_file = key_file();
    given.login = entry_text(widgets.login_entry);
    given.password = entry_text(widgets.pass_entry);
    if (!acceptable()) {
        forget_given();
        return;
    }
    set_phase(phase_applying);
    if (need_drop_pwd)
        drop_pwd(after_drop);
    else
        after_drop(true);
}

} // namespace hubsetup
