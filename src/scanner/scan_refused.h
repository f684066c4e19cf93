#pragma once
// A scan somebody asked for that will not run because the central server's
// administrator does not let this user scan: the user hears of it in the
// journal instead of waiting for a scan that never comes. GTK thread.
#include <string>
#include <vector>

namespace pel {

// The refusal in the words the control panel's tiles use for a blocked
// service: "Blocked by the administrator: You are not allowed to start
// Scanner." (translated).
std::string scan_blocked_text();

// `text` followed by the paths that will not be scanned, as the journal
// names the scans that wait for a daemon that could not be started: nobody
// can tell otherwise what was not scanned. The first few of a long list,
// and how many more (journal/named_paths.h).
std::string naming_paths(const std::string& text, const std::vector<std::string>& paths);

// Logs and journals, with the text given, that a scan asked for was not
// started.
void journal_scan_refused(const std::string& text);

} // namespace pel
