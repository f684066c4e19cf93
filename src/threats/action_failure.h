#pragma once
// How a file action reports that it failed: in the log and, for the user,
// in the journal as an error of the scanner.
#include <string>

namespace pel_actions {

void report_failure(const std::string& text);

} // namespace pel_actions
