#pragma once
// Moments of the program at which its program-level tests end it, to see
// what an end at that moment leaves behind, without a sleep that hopes to
// hit it.
namespace pel {

// The variable that names the moment and the signal: "<moment> <signal
// number>", for example "restore_placed 9".
extern const char* const staged_cue_variable;

// Raises the signal the variable names when it names this moment. Only a
// staged build (tests, demo runs; see KAVEX_STAGING_ROOT) reads the
// variable, so nothing in a user's environment makes an installed program
// end itself.
void staged_cue(const char* moment);

} // namespace pel
