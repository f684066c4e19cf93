#pragma once
// The question of how root rights are asked for: "su" (the administrator's
// password) or "sudo" (the user's own), in the dialog "su_dialog" of a form.
#include <string>
#include <utility>

namespace pel {

class glade_xml_t;

// Binds the dialog's OK and Cancel buttons and keeps the form for
// run_su_dialog; the form must live as long as the program. Called once.
void init_su_dialog(const glade_xml_t* form);

// Runs the dialog. OK gives ("sudo" or "su", whether the answer is to be
// kept); Cancel or closing the window gives ("", false). Throws pel_error_t
// when init_su_dialog has not been called or a widget is missing.
std::pair<std::string, bool> run_su_dialog();

} // namespace pel
