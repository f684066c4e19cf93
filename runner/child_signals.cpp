/*
 * Resets a forked child's signal dispositions and mask. The parent blocks every signal on its
 * thread across fork, so that no handler runs in the child before the reset, and then restores its
 * previous mask.
 */
#include "runner/child_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavex {
namespace runner {

void restore_default_signals() {
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    // The C library refuses its own internal signals; they stay as it wants.
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t fork_with_default_signals() {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0) {
        restore_default_signals();
        return 0;
    }
    // Restoring the mask may change errno, so fork's failure reason is saved and put back for the
    // caller.
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return pid;
}

} // namespace runner
} // namespace kavex
