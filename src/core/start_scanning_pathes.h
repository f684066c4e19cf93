#pragma once
// Scan requests from outside the scanner page (--scan, a second start, the
// file manager): scanned at once when the scanner is free, otherwise queued
// until it is; refused, and the user told so, without the right to scan.
#include <string>
#include <vector>

namespace pel {

// GTK thread. Paths may be file URIs; they become local paths first. In
// central-protection mode without the scan right nothing is scanned or
// queued: the refusal is journalled.
void start_scanning_pathes(std::vector<std::string> paths);

// Journals that the scans of paths wait for a scanning daemon that could not
// be started: they stay queued, but whoever asked hears that they do not run.
void journal_scan_waits_for_daemon(const std::vector<std::string>& paths);

} // namespace pel
