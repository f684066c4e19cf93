#pragma once
// What the running instance does with the commands on its command socket:
// a second start's "show" and "scan", and the on-access monitor's status
// changes, messages, threat notifications and reports of files it handled.
// The slots run on the GTK thread, where the server raises its signals.
#include <string>

#include "threats/threat_signal_args.h"

namespace pel {

class pel_io_t;

// Listens on `address` ("local:" and a path) with the socket file open to the
// owner only, for the rest of the process. Throws when the socket cannot be
// made.
void start_command_server(pel_io_t* io, const std::string& address);
// Removes the socket file of start_command_server, when it is still the one
// it made; at a normal end.
void remove_command_socket();

// Shows the main window "window1" and brings it to the front.
void present_main_window();
// A threat the monitor found; `threat` is the threat kind's number. Throws
// boost::bad_lexical_cast when it is not a decimal integer.
void queue_warlin_notify(bool noncurable, const std::string& path, const std::string& report,
                         const std::string& threat);
// Writes the action chosen for every file of a threat kind into the
// monitor's settings and has the monitor reload them. Failures are logged.
void store_warlin_action(threat_status_struct threat, action_struct action);
// A file the monitor handled: journalled and listed on the Results page,
// unless its action was postponed. Throws boost::bad_lexical_cast when the
// action or the time stamp is not a decimal integer.
void apply_warlin_report(const std::string& filename, const std::string& report, const std::string& action,
                         const std::string& timestamp);

} // namespace pel
