#pragma once

namespace hubsetup {

// OK: first refuses, with a box naming the field and the keyboard on it,
// what cannot be sent as it is: a setting that could not be read and that
// the person did not give since (the mode, an empty address, a port that is
// no number from 1 to 65535, the key file), a line break or another control
// character in any field, a key file name that would not come back from the
// script. A refused OK runs nothing. Then, one run after another beside the
// window, asks the agent to forget its password (-c), hands it the login and
// password when a login was given, and applies the server settings through
// the script. The dialog ends with status 0 when the script took them; any
// failure is shown and leaves the window, and every field, as it was, with
// the keyboard on OK.
void apply_settings();

} // namespace hubsetup
