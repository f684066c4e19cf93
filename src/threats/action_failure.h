#pragma once
// How a file action reports that it failed: in the log and, for the user,
// in the journal as an error of the scanner.
#include <string>

#include "base/pel_error.h"

namespace pel_actions {

void report_failure(const std::string& text);

// "cannot <action> <path> - <reason>", `action` translated ("cannot cure").
pel::pel_error_t cannot(const char* action, const std::string& path, const std::string& reason);

} // namespace pel_actions
