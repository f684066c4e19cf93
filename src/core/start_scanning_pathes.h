#pragma once
// Scan requests and the scans that wait for the scanner. A request from
// outside the scanner page (--scan, a second start, the file manager: those
// that come over the command socket are taken in scan_commands.h) or a
// Start that found the scanner not ready is scanned at once when the scan
// gate (scan_gate.h) lets it and the scanner is free; otherwise it waits in
// the program's queue, merged with the identical requests already there,
// and whoever asked is told so in the journal. Refused without the right to
// scan. GTK thread only, but for journal_waiting_scans_not_run.
#include <string>
#include <vector>

#include "base/uri_error.h"

namespace pel {

// Paths may be file URIs; they become local paths first. A URI that names
// no file is left out, and the journal says which and why. Scanned with the
// configured exclusions and automatic actions off.
void start_scanning_pathes(std::vector<std::string> paths);
// What the journal says of a file address that names no file.
std::string not_a_file_address_text(const uri_error_t& e);

// A scan asked for with its own exclusions and choice of automatic actions
// (Start on the scanner page). A scan that waits for the daemon starts later
// with automatic actions off; after a failed start the daemon is tried
// again.
void request_scan(const std::vector<std::string>& paths, const std::vector<std::string>& excluded, bool automatic);

// The gate opened: the scans that waited for the daemon start, unless a scan
// still runs (its end offers them).
void run_waiting_scans();

// Without the right to scan nothing that waits will run: each is refused in
// the journal, naming its paths, and the queue is emptied.
void refuse_waiting_scans();

// The daemon could not be started: the scans waiting that were not yet told
// so are journaled, naming their paths; they keep waiting for the next
// attempt.
void journal_scan_waits_for_daemon();

// The program ends: the scans still waiting, and the parts of requests not yet
// whole, are journaled as not scanned.
// Any thread, with the GTK thread no longer turning.
void journal_waiting_scans_not_run();

} // namespace pel
