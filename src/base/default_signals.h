#pragma once
// What a child of the program starts with: every signal at its default and
// none blocked, as if a shell had started it. A child that inherited the
// program's mask would ignore a request to stop, and a shell script among
// them would wait forever in `wait`, which needs SIGCHLD.
#include <signal.h>

namespace pel {

// In a child between fork and exec: async-signal-safe.
void restore_default_signals();

// Blocks every signal on the calling thread while it lives, so that no
// handler of the program runs in a child before the child has called
// restore_default_signals(). Held around the fork, in the parent.
class signals_blocked_t {
public:
    signals_blocked_t();
    ~signals_blocked_t();
    signals_blocked_t(const signals_blocked_t&) = delete;
    signals_blocked_t& operator=(const signals_blocked_t&) = delete;

private:
    sigset_t before_;
};

} // namespace pel
