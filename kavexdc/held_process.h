#pragma once
// The one rule by which the program and the daemon client signal a process
// of their own that they know only by a number from outside (a pid file, a
// look through /proc): the process is held through a pid file descriptor
// first, looked at afterwards (whose it is, what it runs: the caller's
// check), and the signal goes through the descriptor. It reaches the process
// that was looked at or nobody, whoever has the number by then. Where no
// descriptor can be had (a system without them, no descriptor left) nothing
// is sent: the number alone proves nothing.
//
// A child of our own that is not collected yet is ours by construction: its
// number cannot go to another process before it is collected. The runners
// signal those (and their process groups, which a descriptor cannot name)
// directly.
#include <sys/types.h>

#include <functional>
#include <string>

namespace kavex {
namespace dc {

class held_process_t {
public:
    // Why the process looked at is not ours to signal; "" when it is.
    typedef std::function<std::string(pid_t)> check_t;

    // Holds `pid`, then asks `check` about it, unless it had ended already.
    held_process_t(pid_t pid, const check_t& check);
    ~held_process_t();
    held_process_t(const held_process_t&) = delete;
    held_process_t& operator=(const held_process_t&) = delete;

    pid_t pid() const { return pid_; }
    // The process had ended before it could be held.
    bool gone() const;
    // Why the check refused the process; "" when it passed.
    const std::string& refusal() const { return refusal_; }
    // Why the process could not be held (ESRCH when it had ended); 0 when
    // it is held.
    int hold_error() const { return hold_error_; }

    // 0 once `sig` is sent; -1 with errno otherwise: EPERM when the check
    // refused the process, the hold's error when it is not held (nothing is
    // sent then), the signal's error (ESRCH once the process has ended).
    int signal(int sig) const;

    // Waits up to `wait_ms` for the held process to end; whether it did.
    bool wait_end(int wait_ms) const;

private:
    pid_t pid_;
    int pidfd_ = -1;
    int hold_error_ = 0;
    std::string refusal_;
};

} // namespace dc
} // namespace kavex
