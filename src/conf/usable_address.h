#pragma once
// Whether an address taken from the settings is one the program can connect
// to, judged by the parser the connection itself uses: an address refused
// here would only fail at every connect, and one stored by the agent would
// leave the program unable to hear the agent's correction.
#include <string>

namespace pel {

// "local:" and the path of a socket: absolute, short enough for a socket's
// address (at most 107 bytes) and ending in a name.
bool usable_local_address(const std::string& address);

// The agent's address: "local:" or "unix:" and the path of a socket as
// above. The program's agent client opens only addresses whose remainder
// names a file, so an "inet:" address is no address it could reach.
bool usable_agent_address(const std::string& address);

} // namespace pel
