#pragma once
// What the window shows of its phase: while the script or the agent runs,
// what the user edits and OK are insensitive and a moving bar says what is
// going on; Cancel (which stops the run) and Help stay usable. Whatever
// gives the window back to the person says where the keyboard goes next.
#include <gtk/gtk.h>

#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

void set_phase(phase_t to);

// The next key goes to `control` (a field, a button, or the file chooser,
// whose own button takes it). A field of the server settings while central
// protection is off cannot take it: the check box that makes them editable
// does.
void focus_control(GtkWidget* control);

} // namespace hubsetup
