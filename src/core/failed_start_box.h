#pragma once
// The message box that tells a person why the program did not start: what
// is wrong in which file (or which place is taken, or which path to scan
// cannot be found), and what to do about it.
#include "core/failed_start.h"

namespace pel {

// Opens the display (GTK's command-line options in argc and argv are taken
// as gtk_init_check takes them), shows the failure in the interface language
// start-up had chosen, and returns once the person has closed the box.
// Without a display to open it returns at once: nobody would see the box.
void tell_failed_start(const failed_start_t& failure, int* argc, char*** argv);

} // namespace pel
