#pragma once
// What both forms of the central-protection page share: the status text and
// icon, the agent's settings read through its configuration script, and the
// start of the agent configuration dialog as root.
#include <string>

#include <gtk/gtk.h>

#include "agent/agent_status.h"

namespace pel {

class pel_su_t;

// The agent configuration dialog program, run as root: one for the process.
pel_su_t* agent_config_gui();

namespace es_settings {

// The lock file the agent configuration dialog holds while it is open.
extern const char* const dialog_lock_file;

// The agent configuration script.
const std::string& agent_script();

std::string es_status_text(bool es_mode, const pel_agent_status_t& status);

// gtk-yes while connected, gtk-jump-to while waiting or offline, else gtk-no.
void es_status_icon(bool es_mode, const pel_agent_status_t& status, GtkWidget* image);

// The script's value of a setting ("ServerHost", "ServerPort",
// "PublicKeyFile"), without line breaks; empty when the script cannot run.
// Throws only when no child process can be made.
std::string query_agent_setting(const std::string& key);

// Starts the dialog as root, with -l when the agent needs a login and -c when
// it rejected the credentials. Does not wait for it.
void start_agent_config_gui();

// The dialog ended with the raw wait status; success is journalled.
void agent_config_gui_exited(int status);

} // namespace es_settings
} // namespace pel
