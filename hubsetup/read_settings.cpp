#include "hubsetup/read_settings.h"

#include <string>

#include <gtk/gtk.h>

#include "hubsetup/get_param.h"
#include "hubsetup/handlers.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/key_file_view.h"
#include "hubsetup/phase_view.h"

namespace hubsetup {

namespace {

const char* const keys[] = {"ServerPort", "UseEnterpriseMode", "ServerHost", "PublicKeyFile"};
const int key_count = sizeof keys / sizeof keys[0];

// What the script printed, in the order of `keys`; a value that was not
// taken stays empty.
std::string values[key_count];

// A port as the script printed it; 0 unless it is a plain decimal number.
int parse_port(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

void fill_form(GladeXML* form) {
    const std::string& port_text = values[0];
    const std::string& mode_text = values[1];
    const std::string& host = values[2];
    const std::string& key = values[3];
    const int port = parse_port(port_text);
    const bool mode = mode_text == "yes";
    log_debug("UseEnterpriseMode = " + mode_text);
    log_debug("ServerHost = " + host);
    log_debug("ServerPort = " + std::to_string(port));
    log_debug("PublicKeyFile = " + key);

    gint at = gtk_entry_get_text_length(GTK_ENTRY(widgets.entry));
    gtk_editable_insert_text(GTK_EDITABLE(widgets.entry), host.c_str(), -1, &at);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widgets.spin), port);
    g_signal_connect(widgets.checkbutton, "toggled", G_CALLBACK(es_mode_toggled), form);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widgets.checkbutton), mode);
    set_key_file(key);
}

void read_from(int index, GladeXML* form) {
    if (index == key_count) {
        fill_form(form);
        set_phase(phase_editing);
        return;
    }
    get_param(keys[index], [index, form](bool taken, const std::string& value) {
        if (taken)
            values[index] = value;
        read_from(index + 1, form);
    });
}

} // namespace

void read_settings(GladeXML* form) {
    set_phase(phase_reading);
    read_from(0, form);
}

} // namespace hubsetup
