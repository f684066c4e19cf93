#pragma once
// A scan somebody asked for that will not run because the central server's
// administrator does not let this user scan: the user hears of it in the
// journal instead of waiting for a scan that never comes. GTK thread.
#include <string>

namespace pel {

// The refusal in the words the control panel's tiles use for a blocked
// service: "Blocked by the administrator: You are not allowed to start
// Scanner." (translated).
std::string scan_blocked_text();

// Logs and journals, with the text given, that a scan asked for was not
// started.
void journal_scan_refused(const std::string& text);

} // namespace pel
