#pragma once
// Scan requests from outside the scanner page (--scan, a second start, the
// file manager): scanned at once when the scanner is free, otherwise queued
// until it is.
#include <string>
#include <vector>

namespace pel {

// GTK thread. Paths may be file URIs; they become local paths first.
void start_scanning_pathes(std::vector<std::string> paths);

} // namespace pel
