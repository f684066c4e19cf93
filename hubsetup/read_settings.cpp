#include "hubsetup/read_settings.h"

#include <libintl.h>

#include <string>

#include <gtk/gtk.h>

#include "hubsetup/get_param.h"
#include "hubsetup/handlers.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/key_file_view.h"
#include "hubsetup/phase_view.h"
#include "base/agent_server_fields.h"

namespace hubsetup {

namespace {

const char* const keys[] = {"ServerPort", "UseEnterpriseMode", "ServerHost", "PublicKeyFile"};
const int key_count = sizeof keys / sizeof keys[0];

// Each setting that could not be read, in words, in the order of `keys`.
std::string unread_text(int index) {
    switch (index) {
    case 0:
        return gettext("The server port could not be read.");
    case 1:
        return gettext("Whether central protection is used could not be read.");
    case 2:
        return gettext("The server address could not be read.");
    default:
        return gettext("The server public key file could not be read.");
    }
}

// What the script printed, in the order of `keys`, and whether it was taken.
std::string values[key_count];
bool taken[key_count];

// A setting that could not be read is shown as unknown, never as a default
// that OK would then store: no address, port 0, the check box neither on
// nor off, no key file with a word beside the chooser. OK refuses each
// until the person gives it.
void fill_form(GladeXML* form) {
    const std::string& port_text = values[0];
    const std::string& mode_text = values[1];
    const std::string& host = values[2];
    const std::string& key = values[3];
    const int port = pel_utils::port_of(port_text);
    const bool mode_known = taken[1] && !mode_text.empty();
    log_debug("UseEnterpriseMode = " + (mode_known ? mode_text : std::string("(unknown)")));
    log_debug("ServerHost = " + host);
    log_debug("ServerPort = " + std::to_string(port));
    log_debug("PublicKeyFile = " + (taken[3] ? key : std::string("(unknown)")));

    gint at = gtk_entry_get_text_length(GTK_ENTRY(widgets.entry));
    gtk_editable_insert_text(GTK_EDITABLE(widgets.entry), host.c_str(), -1, &at);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widgets.spin), port);
    g_signal_connect(widgets.checkbutton, "toggled", G_CALLBACK(es_mode_toggled), form);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widgets.checkbutton), mode_known && mode_text == "yes");
    gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widgets.checkbutton), !mode_known);
    if (taken[3])
        set_key_file(key);
    else
        set_key_file_unread();
}

void read_from(int index, GladeXML* form) {
    if (index == key_count) {
        fill_form(form);
        set_phase(phase_editing);
        // The window is the person's now: the keyboard starts at its first
        // control.
        focus_control(widgets.checkbutton);
        return;
    }
    get_param(keys[index], unread_text(index), [index, form](bool ok, const std::string& value) {
        values[index] = ok ? value : std::string();
        taken[index] = ok;
        read_from(index + 1, form);
    });
}

} // namespace

void read_settings(GladeXML* form) {
    set_phase(phase_reading);
    read_from(0, form);
}

} // namespace hubsetup
