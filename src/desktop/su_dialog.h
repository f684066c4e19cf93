#pragma once
// The question of how root rights are asked for: "su" (the administrator's
// password) or "sudo" (the user's own), in the dialog "su_dialog" of a form.
// It is shown without a nested main loop: the program goes on while it is on
// the screen, and the answer comes through the dialog's response.
#include <string>
#include <utility>

#include <boost/function.hpp>

namespace pel {

class glade_xml_t;

// ("sudo" or "su", whether the answer is to be kept) after OK; ("", false)
// after Cancel, closing the window or Escape.
typedef std::pair<std::string, bool> su_dialog_answer_t;

// Binds the dialog's buttons and its response, and keeps the form for
// ask_su_dialog; the form must live as long as the program. Called once.
void init_su_dialog(const glade_xml_t* form);

// Shows the dialog and returns at once; `answered` gets the answer on the
// GTK thread once the person gives it, the dialog already hidden. Asked again
// while it is on the screen, the dialog stays as it is and the new asker gets
// the same answer. Throws pel_error_t when init_su_dialog has not been called
// or a widget is missing.
void ask_su_dialog(const boost::function<void(const su_dialog_answer_t&)>& answered);

// What the next questions are about, shown under the question until it is
// set again (an empty text shows the question alone): for a question that
// is not asked right after the person's own click, such as one at a start.
// Kept until init_su_dialog when it has not been called yet.
void set_su_dialog_detail(const std::string& text);

} // namespace pel
