#pragma once
// The question of how root rights are asked for: "su" (the administrator's
// password) or "sudo" (the user's own), in the dialog "su_dialog" of a form,
// with what the command run as root does under it. It is shown without a
// nested main loop: the program goes on while it is on the screen, and the
// answer comes through the dialog's response.
//
// However long the text, the dialog stays within the screen's work area
// with its choice and buttons (the text scrolls, and can be selected), no
// tooltip of the program's covers it while it is up, and Return answers
// only through a button that has the focus: each question starts with the
// focus on the choice, or on Cancel when there is none.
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

// Shows the dialog with `what`, what the command run as root does in words,
// under the question (the question alone when it is empty), and returns at
// once; `answered` gets the answer on the GTK thread once the person gives
// it, the dialog already hidden. An answer is given only to those who asked
// with the text on the screen: asked again while the dialog is up with the
// same text, the new asker gets the same answer; with another text, it
// waits, and once the dialog is answered it is shown again with the next
// waiting text. Throws pel_error_t when init_su_dialog has not been called
// or a widget is missing.
void ask_su_dialog(const std::string& what, const boost::function<void(const su_dialog_answer_t&)>& answered);

// The same once the person chose to keep the way root is asked for, `kept`
// ("su" or "sudo"): that is not asked again, but the text still is, under
// the question whether to let the action run, with the kept choice shown
// and not to be changed. OK answers (kept, false); Cancel, closing the
// window or Escape ("", false).
void ask_su_dialog(const std::string& what, const std::string& kept,
                   const boost::function<void(const su_dialog_answer_t&)>& answered);

} // namespace pel
