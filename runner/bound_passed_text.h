#pragma once
// How a run that was stopped at its bound is named to people: one text for
// every child the program, the daemon client and the agent dialog stop.
#include <string>

namespace kavex {
namespace runner {

// "did not finish within N seconds and was stopped", translated in the
// text domain "kavex-pel"; N is the bound rounded up to whole seconds.
std::string bound_passed_text(unsigned int bound_ms);

} // namespace runner
} // namespace kavex
