#pragma once
// What the window shows of its phase: while the script or the agent runs,
// what the user edits and OK are insensitive and a moving bar says what is
// going on; Cancel (which stops the run) and Help stay usable.
#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

void set_phase(phase_t to);

} // namespace hubsetup
