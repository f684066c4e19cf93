#pragma once
// The chooser of the way root rights are asked for, given to the root
// launchers: asked of the user at every root command unless the user chose
// to keep the answer; what the command does is shown every time all the
// same, with a way to decline. It never waits: the answer comes when the
// person gives it.
#include <string>

#include "base/pel_su.h"

namespace pel {

// "su" or "sudo" once the user has asked for the answer to be kept; empty at
// start. Never stored in a file: every run of the program asks again.
extern std::string pel_su_cmd;

// Gives `answered` su when the program runs as root, at once; otherwise
// the answer given in the su dialog, which shows `what` (what the command
// run as root does in words) under its question, once the person gives it:
// with a kept answer the dialog only asks whether to let the command run,
// and OK gives the kept answer. None when the person cancels. GTK thread
// only.
void get_pel_su(const std::string& what, const pel_su_t::su_answer_t& answered);

// get_pel_su for a program that runs as root (`as_root`) or not.
void get_pel_su_as(bool as_root, const std::string& what, const pel_su_t::su_answer_t& answered);

} // namespace pel
