#pragma once
#include <string>

namespace hubsetup {

// A modal error box with one Close button over the dialog's window, showing
// the text unchanged; returns when the user closes it.
void show_warning(const std::string& text);

// Closes the box being shown, if any, as its window's close would: what
// ends the dialog from outside (a signal) must not wait for a person to
// close a box first.
void close_open_box();

} // namespace hubsetup
