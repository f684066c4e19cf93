#pragma once
// Ready-made modal dialogs and a text-view helper. GTK thread only; each
// dialog runs a nested main loop until the user answers and is destroyed
// before the call returns. Texts are shown as given ('%' is not special).
#include <string>

#include <gtk/gtk.h>

namespace pel_utils {

// An error message with a Close button, above other windows.
void show_warning(const std::string& text);

// OK gives true, Cancel false; closing the window or Escape gives def.
bool ask_dialog(const std::string& text, bool def, GtkWindow* parent);
// The same question with a long text in a scrolled area under the title.
bool ask_dialog_ext(const std::string& title, const std::string& text, bool def, GtkWindow* parent);

// Replaces the whole contents of the view's buffer.
void text_view_set_text(GtkTextView* view, const std::string& text);

} // namespace pel_utils
