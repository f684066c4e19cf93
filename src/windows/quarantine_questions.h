#pragma once
// The questions the Quarantine page asks. Each runs a modal dialog in a
// nested main loop and is gone when the call returns. GTK thread only.
#include <string>

#include <gtk/gtk.h>

namespace pel {

// A yes/no question with a secondary text; only Yes gives true.
bool qu_ask_yes_no(GtkWindow* parent, const std::string& text, const std::string& secondary);

// "Choose File": where a file of unknown origin goes, `proposed` offered as
// its name. The chosen path, or "" when the user cancels.
std::string qu_choose_file(const std::string& proposed);

} // namespace pel
