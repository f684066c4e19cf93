#pragma once
// The application core's side of central-protection mode: the status pass
// that follows every change of the mode or of the central server's status,
// and the reactions to the events the agent pushes. Everything here runs on
// the GTK thread.
#include <boost/shared_ptr.hpp>

namespace pel_rights {
class rights_t;
} // namespace pel_rights

namespace pel {

class agent_subscriber_t;
class pel_agent_server_handler_t;

// Starts the event server on the subscriber's sockets and connects the
// reactions below to its events. Empty, with a log line, when it cannot be
// started: the program then runs without the agent's events, and tells the
// agent of no socket.
boost::shared_ptr<pel_agent_server_handler_t> start_agent_server(agent_subscriber_t& subscriber);

// The status pass: "ESMode", title, tray, journal, rights, configuration
// and, in central-protection mode, the subscription.
void update_es_status();
// Queues the status pass (the slot of the agent client's mode signal).
void post_es_status();
// Points the per-user daemon configuration at the bases of the mode.
void switch_bases_on_mode();

void update_title();
// Hands the rights to the control panel, the settings pages and the scanner.
void apply_rights();
// From now on every store of rights in the agent client applies them,
// whichever path asked the agent: its events, a renewed subscription, the
// control panel's monitor tile, the status pass.
void connect_rights();

// The agent's events. agent_rights_updated reads the rights again.
void agent_config_updated();
void agent_rights_updated();
void agent_bases_updated();
void agent_session_closed();

// What the Settings window does of it; it joins the program separately.
// Pages greyed or given back show what is stored and drop their edits.
void apply_rights_to_settings(const pel_rights::rights_t& rights, bool es_mode);
// The Settings window's rows follow a store its configurations did not
// announce (settings_t::show_stored); a row that cannot show its value is
// logged.
void show_stored_in_settings_window();

} // namespace pel
