#pragma once
// What /proc says of a process: whether it is one of this user's, which
// program it runs and with which arguments. What is looked at here is the
// process held before the look, and signalled through that hold
// (held_process.h): a number alone may name another process by then.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kavex {
namespace dc {

// The process runs as this process's effective user.
bool is_mine(pid_t pid);

// The file the process runs; a program replaced on disk since it started
// still counts as itself. Empty when it cannot be read (it ended, or belongs
// to somebody who does not let us see it).
std::string program_of(pid_t pid);

// The process's arguments; empty when they cannot be read or are longer
// than any program of the suite's is started with.
std::vector<std::string> arguments_of(pid_t pid);

// The process has ended, whether or not its parent has collected it yet.
bool has_ended(pid_t pid);

// The path with every link resolved; empty when it cannot be.
std::string real_path(const std::string& path);

} // namespace dc
} // namespace kavex
