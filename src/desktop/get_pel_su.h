#pragma once
// The chooser of the way root rights are asked for, given to the root
// launchers: asked of the user once per process, or at every root command
// unless the user chose to keep the answer.
#include <string>

#include "base/pel_su.h"

namespace pel {

// "su" or "sudo" once the user has asked for the answer to be kept; empty at
// start. Never stored in a file: every run of the program asks again.
extern std::string pel_su_cmd;

// su when the program runs as root; otherwise the kept answer or the one
// given now in the su dialog. Throws pel_su_t::cancel when the user cancels.
// GTK thread only.
pel_su_t::su_type get_pel_su();

// get_pel_su for a program that runs as root (`as_root`) or not.
pel_su_t::su_type get_pel_su(bool as_root);

} // namespace pel
