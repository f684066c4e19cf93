#pragma once

namespace hubsetup {

// The whole program: the command line, the settings read through the script,
// the window with its lock held, and the exit status (0 after a successful
// OK, 255 after Cancel or closing, 1 when the script or the form is missing).
int run_dialog(int argc, char** argv);

} // namespace hubsetup
