#pragma once
// Whether the program can scan: exactly when its private scanning daemon
// answers and, in central-protection mode, the administrator lets this user
// scan. The two facts change apart, the daemon's once at start-up and the
// rights whenever the agent says so; whichever changes, the scanner front
// end's gates and the scanner page's Start controls are set from both.
// GTK thread only.

namespace pel {

// What the daemon's start found: it answers, or it could not be started.
// Until this is known the daemon counts as not answering yet.
void set_daemon_active(bool active);

// The daemon's start reported that it could not be started: nothing starts
// it again, so scans that wait for it wait for good.
bool daemon_failed();

// Sets the front end's scan right and its enabled gate, and greys or frees
// the scanner page's Start controls, from the daemon's state and the rights
// the configuration holds now. While the daemon's start has not reported,
// Start stays usable where the rights allow it: its scan waits for the
// daemon. Returns whether scanning is possible.
bool apply_scan_gate();

} // namespace pel
