#pragma once
// The daemon processes of one home: processes of this user that run the
// daemon's program with that home's settings file. Found by what they are,
// not by the pid file: a pid file left behind may name anybody by now, and
// the same program runs for other homes and other users.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kavex {
namespace dc {

// The argument of the start command that names the home: its "-ini=" file.
// Empty when the command has none; then no process counts as the home's.
std::string home_argument(const std::vector<std::string>& command);

// Whether the process runs the command's program (its first argument, or
// the file it runs) with the command's home argument among its own, for
// this user.
bool is_home_daemon(pid_t pid, const std::vector<std::string>& command);

// Every process that is_home_daemon() names, this process left out.
std::vector<pid_t> home_daemons(const std::vector<std::string>& command);

// Ends the process with SIGKILL when it is (still) the home's daemon, and
// waits up to `wait_ms` for it to end. A process that ended and whose pid
// went to another process meanwhile is left alone (held_process.h). True
// when it was killed; a signal that could not be sent is logged.
bool kill_home_daemon(pid_t pid, const std::vector<std::string>& command, int wait_ms);

} // namespace dc
} // namespace kavex
