#pragma once
// How a run that was stopped at its bound is named to people, the same in
// the program and in the agent configuration dialog.
#include <string>

namespace pel {

// "did not finish within N seconds and was stopped", translated; N is the
// bound rounded up to whole seconds.
std::string bound_passed_text(unsigned int bound_ms);

} // namespace pel
