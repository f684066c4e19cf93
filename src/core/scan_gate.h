#pragma once
// Whether the program can scan: exactly when its private scanning daemon
// answers and, in central-protection mode, the administrator lets this user
// scan. The two facts change apart, the daemon's when its start reports (at
// start-up, and again whenever it was found gone and started anew) and the
// rights whenever the agent says so; whichever changes, the scanner front
// end's gates, the scanner page's Start controls and the tray are set from
// both. GTK thread only.

namespace pel {

// What the daemon's start found: it answers, or it could not be started.
// Until this is known the daemon counts as not answering yet.
void set_daemon_active(bool active);

// A request found the daemon gone and its start runs again: scanning is not
// available until it reports.
void set_daemon_restarting();

// The daemon's last start reported that it could not be started: nothing
// runs it until something asks for it again.
bool daemon_failed();

// The daemon is not known to be missing: it answers, or its first start has
// not reported yet. False while it is started again and after a failed start.
bool daemon_available();

// Sets the front end's scan right and its enabled gate, greys or frees the
// scanner page's Start controls, and tells the tray whether the scanner is
// there, from the daemon's state and the rights the configuration holds now.
// While the daemon's first start has not reported, Start stays usable where
// the rights allow it: its scan waits for the daemon. Returns whether
// scanning is possible.
bool apply_scan_gate();

} // namespace pel
