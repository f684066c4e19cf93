#pragma once
// Ready-made dialogs and a text-view helper. GTK thread only. Texts are shown
// as given ('%' is not special).
//
// ask_dialog and ask_dialog_ext run a nested main loop until the user
// answers and destroy the dialog before they return: only for a question a
// person's own click opened. A nested loop inside a job of the job queue
// holds the queue (no scan's end, no request, no refresh runs) until it is
// answered: work reached from the queue or from start-up shows its boxes
// with show_warning and its questions with ask_dialog_async, which return
// at once.
#include <string>

#include <boost/function.hpp>
#include <gtk/gtk.h>

namespace pel_utils {

// What a question's answer is given to.
typedef boost::function<void(bool)> answer_t;

// An error message with a Close button, above other windows. Returns at once;
// the box goes when it is closed.
void show_warning(const std::string& text);

// OK gives true, Cancel false; closing the window or Escape gives def.
bool ask_dialog(const std::string& text, bool def, GtkWindow* parent);
// The same question, shown without a nested loop: returns at once, and
// `answered` gets what ask_dialog would have returned once the person
// answers (on the GTK thread, the dialog already gone).
void ask_dialog_async(const std::string& text, bool def, GtkWindow* parent, const answer_t& answered);
// The same question with a long text in a scrolled area under the title.
bool ask_dialog_ext(const std::string& title, const std::string& text, bool def, GtkWindow* parent);

// Replaces the whole contents of the view's buffer.
void text_view_set_text(GtkTextView* view, const std::string& text);

} // namespace pel_utils
