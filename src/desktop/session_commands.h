#pragma once
// The command lines the session manager keeps for this client: how to start a
// copy of the program, and how to bring this very client back in the next
// session, hidden in the tray.
#include <string>
#include <vector>

namespace pel {

// The program's arguments without any that name a session id: the previous
// run's id must never be offered again by the next session's start.
std::vector<std::string> session_args(int argc, char** argv);

// `args` (from session_args), then "--sessionid=" with `id`, then "--tray"
// unless the program already starts in the tray.
std::vector<std::string> restart_command(const std::vector<std::string>& args, const std::string& id);

} // namespace pel
