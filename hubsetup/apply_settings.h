#pragma once

namespace hubsetup {

// OK: refuses a field that holds a line break or another control character
// before anything runs; then, one run after another beside the window, asks
// the agent to forget its password (-c), hands it the login and password
// when a login was given, and applies the server settings through the
// script. The dialog ends with status 0 when the script took them; any
// failure is shown and leaves the window, and every field, as it was.
void apply_settings();

} // namespace hubsetup
