/*
 * Resets a forked child's signal handlers and mask, and lets the parent block every signal around
 * the fork, saving its previous mask and restoring it afterwards.
 */
#include "base/default_signals.h"

#include <pthread.h>

#include <cstring>

namespace pel {

void restore_default_signals() {
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    // Errors are ignored, because SIGKILL and SIGSTOP cannot be changed.
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

signals_blocked_t::signals_blocked_t() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
}

signals_blocked_t::~signals_blocked_t() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

} // namespace pel
