#include "hubsetup/handlers.h"

#include <libintl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hubsetup/agent_commands.h"
#include "hubsetup/fcntl_lock_file.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/open_help.h"
#include "hubsetup/run_command.h"
#include "hubsetup/run_script.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

namespace {

// The monitor keeps its pid file locked while it runs; an unlocked one is
// left over and would stop the agent from starting it.
void remove_stale_monitor_pid() {
    const std::string pid_file = paths::monitor_pid();
    if (file_fcntl_locked(pid_file.c_str())) {
        log_debug(pid_file + " locked");
        return;
    }
    log_debug("unlink:" + pid_file);
    ::unlink(pid_file.c_str());
}

// The apply run, for people: the key file quoted as it was always shown.
std::string apply_text(const std::vector<std::string>& argv, const std::string& key_file) {
    std::vector<std::string> shown(argv.begin(), argv.end() - (key_file.empty() ? 0 : 1));
    std::string text = command_text(shown);
    if (!key_file.empty())
        text += " '" + key_file + "'";
    return text;
}

} // namespace

void es_mode_toggled(GtkWidget* widget, GladeXML* form) {
    static GtkWidget* const vbox3 = glade_xml_get_widget(form, "vbox3");
    gtk_widget_set_sensitive(vbox3, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
}

void ok_clicked(GtkWidget*, GladeXML*) {
    if (need_drop_pwd && !drop_pwd())
        return;
    if (!set_login_pass())
        return;

    const std::string address = gtk_entry_get_text(GTK_ENTRY(widgets.entry));
    const int port = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widgets.spin));
    const bool mode = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widgets.checkbutton));
    std::string key_file;
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widgets.filechooser))) {
        key_file = name;
        g_free(name);
    }
    if (address.empty()) {
        const std::string text = gettext("address is empty!");
        show_warning(text);
        log_error(text);
        return;
    }
    remove_stale_monitor_pid();

    // Every value is an argument of its own: nothing the user typed is split
    // again, run as root.
    std::vector<std::string> argv = {"sh"};
    if (level == level_debug)
        argv.push_back("-x");
    argv.insert(argv.end(),
                {paths::script(), "-e", mode ? "yes" : "no", "-a", address, "-p", std::to_string(port), "-r"});
    if (!key_file.empty())
        argv.insert(argv.end(), {"-k", key_file});
    const std::string command = apply_text(argv, key_file);
    command_result_t run;
    if (!run_script(argv, command, run))
        return;
    if (run.status != 0) {
        const std::string failure = failure_text(run);
        log_error(failure);
        show_warning(command + "\n\n" + failure);
        return;
    }
    exit_status = 0;
    gtk_main_quit();
}

void cancel_clicked(GtkWidget*, gpointer) {
    exit_status = -1;
    gtk_main_quit();
}

void help_clicked(GtkWidget*, gpointer) { open_help(); }

} // namespace hubsetup
