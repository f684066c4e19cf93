#pragma once
#include <string>

namespace hubsetup {

// A modal error box with one Close button over the dialog's window, showing
// the text unchanged; returns when the user closes it.
void show_warning(const std::string& text);

} // namespace hubsetup
