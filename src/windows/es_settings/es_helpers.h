#pragma once
// What both forms of the central-protection page share: the status text and
// icon, the agent's settings read through its configuration script, and the
// start of the agent configuration dialog as root.
#include <string>

#include <boost/function.hpp>

#include <gtk/gtk.h>

#include "agent/agent_status.h"

namespace pel {

class pel_su_t;

// The agent configuration dialog program, run as root: one for the process.
// What became of the settings at each of its starts goes to the journal.
pel_su_t* agent_config_gui();

namespace es_settings {

// The lock file the agent configuration dialog holds while it is open.
const std::string& dialog_lock_file();

// The agent configuration script.
const std::string& agent_script();

std::string es_status_text(bool es_mode, const pel_agent_status_t& status);

// gtk-yes while connected, gtk-jump-to while waiting or offline, else gtk-no.
void es_status_icon(bool es_mode, const pel_agent_status_t& status, GtkWidget* image);

// One setting as the agent configuration script gave it.
struct agent_setting_t {
    // The script printed a value that comes back unchanged through the page.
    bool known = false;
    // What it printed, without its closing line breaks; "" when not known.
    std::string value;
    // Why the value is not known: the script could not be started or passed
    // its bound, or what it printed holds a line break, another control
    // character or no UTF-8 (shown, it would stand for something else).
    std::string failure;
};

// The longest one read of the script may take: it prints a stored value at
// once. 30 s, as in the agent configuration dialog; staged builds let
// KAVEX_TEST_AGENT_SCRIPT_BOUND_MS shorten it.
unsigned int agent_script_read_bound_ms();
// The longest one apply may take: the script may wait for a server that
// does not answer. 180 s, shortened as the read's bound.
unsigned int agent_script_apply_bound_ms();

typedef boost::function<void(const agent_setting_t&)> agent_setting_done_t;

// Asks the script for a setting ("ServerHost", "ServerPort",
// "PublicKeyFile") with "-s KEY", without holding the GTK thread: the script
// runs beside it, and `done` gets the setting on the GTK thread through the
// job queue. A run that passes its bound is stopped with everything it
// started. The exit status is not looked at: a script that cannot be
// executed prints nothing, and the value is "".
void query_agent_setting(const std::string& key, const agent_setting_done_t& done);

// Starts the dialog as root, with -l when the agent needs a login and -c when
// it rejected the credentials. Does not wait for it.
void start_agent_config_gui();

} // namespace es_settings
} // namespace pel
