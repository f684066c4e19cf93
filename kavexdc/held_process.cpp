/*
 * Holds a process by pid file descriptor at construction, then runs the caller's check unless the
 * process had already ended. signal sends only when the process is held and the check passed, and
 * wait_end polls the descriptor until the process ends or time runs out.
 */
#include "kavexdc/held_process.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "runner/pidfd.h"

namespace kavex {
namespace dc {

held_process_t::held_process_t(pid_t pid, const check_t& check) : pid_(pid) {
    // 0 and negative numbers name process groups or everybody.
    pidfd_ = pid > 0 ? runner::pidfd_open(pid) : -1;
    // ESRCH for a non-positive pid, the pidfd_open error when holding failed, and 0 when held.
    hold_error_ = pid <= 0 ? ESRCH : pidfd_ < 0 ? errno : 0;
    // The check runs only after the hold, so it looks at the process the descriptor names; it
    // still runs after hold errors other than ESRCH.
    if (!gone())
        refusal_ = check(pid);
}

held_process_t::~held_process_t() {
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

bool held_process_t::gone() const { return hold_error_ == ESRCH; }

int held_process_t::signal(int sig) const {
    // A refusal wins even when nothing is held.
    if (!refusal_.empty()) {
        errno = EPERM;
        return -1;
    }
    if (pidfd_ < 0) {
        errno = hold_error_;
        return -1;
    }
    return runner::pidfd_send_signal(pidfd_, sig);
}

bool held_process_t::wait_end(int wait_ms) const {
    if (pidfd_ < 0)
        return false;
    // A fixed deadline, so restarts after EINTR do not extend the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Readable once the process has ended.
        pollfd p = {pidfd_, POLLIN, 0};
        // Waits for the time that remains, with a final poll that does not block; wait_ms 0 is a
        // single check.
        const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n > 0)
            return true;
        // An interrupted poll retries until the deadline; any other error gives up.
        if ((n < 0 && errno != EINTR) || left <= 0)
            return false;
    }
}

} // namespace dc
} // namespace kavex
