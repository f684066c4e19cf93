#pragma once
// The private scanning daemon of this user: started, or joined when it
// already runs, on a thread of its own so that the GTK thread never waits
// for it; the outcome sets the scan gate (scan_gate.h) on the GTK thread. A
// daemon found gone later (a scan, a cure or the control panel's refresh
// could not reach it) is started again the same way, through the shared
// daemon's start lock, and so is one whose start failed when a scan, Start,
// the scanner's tile or the end of an update asks for it. One start or
// check runs at a time, however many ask. A start that has not ended after
// a minute is given up (its process stopped) and told like any failed
// start.
#include <memory>
#include <string>
#include <vector>

namespace kavex {
namespace dc {
class kavexd_process_t;
class kavexd_t;
} // namespace dc
} // namespace kavex

namespace pel {

class pel_conf_t;
class scanner_conf_t;

typedef std::shared_ptr<kavex::dc::kavexd_t> kavexd_ptr;
typedef std::shared_ptr<kavex::dc::kavexd_process_t> kavexd_process_ptr;

// The daemon's argument vector: the installed program with the per-user
// daemon settings, and in central-protection mode (es) the agent's address.
std::vector<std::string> kavexd_command(bool es, const pel_conf_t& conf);

// Called once at start-up on the GTK thread; returns at once.
void start_kavexd(bool es, const pel_conf_t& conf, const scanner_conf_t& sc_conf);

// Connects what asks for the daemon or for a scan that must wait: the scanner
// front end's daemon_unreachable and the scanner page's Start. Called by
// start_kavexd.
void connect_scan_requests();

// GTK thread, returns at once: asks, on a thread of its own, whether the
// daemon still answers, and when it does not, shows scanning as unavailable
// and starts it again (or joins the one another process starts); after a
// failed start, starts it again at once. The outcome comes back as at
// start-up. While a start or check runs, the daemon is only asked whether it
// answers, as follow_daemon asks it: one that does serves the scans at once
// (a scan that found it gone goes on), without waiting for that start to
// end. When start-up could not set the daemon up at all, the scans waiting
// are told they cannot run.
void check_daemon();

// The control panel's refresh (every ten seconds, the window shown or not)
// follows the daemon both ways; GTK thread, returns at once. A daemon that
// answered is checked (check_daemon). One not known to answer (its start
// failed, or a start or restart is still under way) is asked, on a thread of
// its own, whether it answers now, as a daemon started by hand does: then the
// gate opens and the scans waiting for it run, without waiting for a start
// under way to end. Nothing is started for a daemon that does not answer.
void follow_daemon();

// The outcome of a start (status is a raw wait status, or start_failed when
// the start raised an error whose text is the output), on the thread that
// ran it, once it ended: asks the daemon whether it answers (a bounded wait,
// which the GTK thread must not make); one that does not is released here
// (which waits for the shared start lock); then hands the outcome to the GTK
// thread. Any thread but the GTK one; daemon may be null when it could not
// even be set up.
const int start_failed = -1;
void post_daemon_state(kavexd_ptr daemon, kavexd_process_ptr process, int status, const std::string& output);
// GTK thread: `active` when the daemon answered after its start. Sets the
// scan gate from it (the scans that waited for it then run, or are refused
// without the right), and tells the scanner front end; otherwise logs and
// journals the start's whole output and, at the first failure of a run of
// them, shows the end of it.
void apply_daemon_state(bool active, std::string output);

// The last `lines` lines of the daemon's output with the line break before
// them, or the whole output when it has fewer line breaks.
std::string daemon_output_tail(const std::string& output, int lines = 1);

} // namespace pel
