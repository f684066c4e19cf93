#pragma once
#include <string>

namespace pel_utils {

// The call stack as "TRACE: f(): g(): ...\n", outermost frame first and the
// three innermost left out; empty unless the program runs with --backtrace.
std::string backtrace();

} // namespace pel_utils
