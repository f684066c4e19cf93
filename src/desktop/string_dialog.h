#pragma once
// The password and name prompt: a dialog with the program's key picture.
#include <string>

#include <gtk/gtk.h>

namespace pel_utils {

// A one-line entry preset with text (its characters hidden when hidden is
// true); the entry's text on OK or Enter, otherwise the empty string.
std::string string_dialog(GtkWindow* parent, const std::string& title, const std::string& text, bool hidden);

} // namespace pel_utils
