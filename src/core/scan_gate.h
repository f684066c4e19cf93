#pragma once
// Whether a scan or a cure can run now, and why not: the one place that
// knows. Two facts decide it, the state of the private scanning daemon (its
// start reports, a request finds it gone, a start is tried again) and, in
// central-protection mode, the administrator's scan right. Whichever
// changes, everything that shows or acts on it is set from here and from
// nothing else: the scanner front end's gates (the copy the scanner layer
// reads), the scanner page's Start controls and the words beside them, the
// scanner's tile, the tray and the scans that wait for the daemon. Threads
// that meet the daemon gone never change this; they raise the front end's
// daemon_unreachable, which asks for a check (kavexd_start.h). GTK thread
// only.
#include <string>

namespace pel {

enum class daemon_state_t {
    // The first start has not reported: the daemon is not known to be
    // missing, and scans asked for wait for it.
    starting,
    // It answers.
    active,
    // It answered before and was found gone; it is started again.
    restarting,
    // Its last start could not bring it up; the next request tries again.
    failed,
};

// Why nothing can be scanned or cured now.
enum class scan_refusal_t {
    none,
    // The administrator does not let this user scan.
    not_allowed,
    daemon_starting,
    daemon_restarting,
    daemon_failed,
};

daemon_state_t daemon_state();

// Sets the daemon's state and then everything that follows the gate.
void set_daemon_state(daemon_state_t state);

// What the last failed start said (its output or its error); the first
// line of it names the failure wherever a refusal is given.
void set_daemon_failure(const std::string& output);

// A start or check of the daemon runs: another is not begun before it
// reports, whoever asks.
bool daemon_attempt_running();
void set_daemon_attempt_running(bool running);

// The one answer: none when a scan or a cure can run now.
scan_refusal_t scan_refusal();

// The daemon is not known to be missing: it answers, or its first start has
// not reported yet.
bool daemon_available();

// The refusal in the user's words, as the journal and the scanner page give
// it (translated); empty for none.
std::string refusal_text(scan_refusal_t refusal);

// The words that say the daemon could not be started (translated): the
// first line of the box that tells it, and what the refusal and the
// journal's lines about the scans waiting for it begin with.
std::string daemon_failed_text();

// Sets every follower from the daemon's state and the rights the
// configuration holds now: the front end's scan right and enabled gate, the
// scanner page's Start controls and the reason beside them, the scanner's
// tile and the tray's scanner flag; without the right, the scans still
// waiting are refused (in the journal, naming their paths). Call after the
// rights changed; a change of the daemon's state calls it itself.
void apply_scan_gate();

} // namespace pel
