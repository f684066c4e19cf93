#pragma once
#include <functional>
#include <string>

namespace hubsetup {

// Asks the agent configuration script for one setting ("sh SCRIPT -s KEY")
// without holding the window. `done(taken, value)` gets what it printed,
// without its closing line breaks. Error text the script wrote is logged and
// shown, and the value still taken. When the script cannot be started,
// passes its bound or is killed, or what it printed would not come back
// unchanged through the dialog (a line break or another control character
// inside, no UTF-8), a box says so under `unread` (the setting that could not
// be read, in words) and nothing is taken.
void get_param(const std::string& key, const std::string& unread,
               std::function<void(bool taken, const std::string& value)> done);

} // namespace hubsetup
