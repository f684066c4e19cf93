/*
 * Calls the pidfd system calls directly by number. Where the headers define no number for a call,
 * that function fails with ENOSYS. pidfd_send_signal passes no siginfo and no flags.
 */
#include "runner/pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kavex {
namespace runner {

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int pidfd_send_signal(int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#else
    (void)pidfd;
    (void)sig;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace runner
} // namespace kavex
