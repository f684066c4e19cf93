#pragma once
// What a child starts with: every signal at its default and none blocked, as
// if a shell had started it, whatever the thread that made it had blocked or
// ignored. A child that inherited the program's mask would ignore a request
// to stop, and a shell script among them would wait forever in `wait`, which
// needs SIGCHLD.
#include <sys/types.h>

namespace kavex {
namespace runner {

// Sets every signal's disposition to its default and unblocks them all. In
// a child between fork and exec: async-signal-safe.
void restore_default_signals();

// fork(), returning what it returns with errno intact on failure. The child
// starts with every signal at its default and none blocked; no handler of
// this program runs in it first, since every signal is blocked on the
// calling thread around the fork. The fork of start_child()
// (child_start.h), which children are made with.
pid_t fork_with_default_signals();

} // namespace runner
} // namespace kavex
