#pragma once
// Process file descriptors: a process held by a descriptor is the one looked
// at, whatever its pid names later, for waiting on its end and signalling it.
#include <sys/types.h>

namespace kavex {
namespace runner {

// pidfd_open(2) and pidfd_send_signal(2): -1 with errno on failure, ENOSYS
// where the system has neither.
int pidfd_open(pid_t pid);
int pidfd_send_signal(int pidfd, int sig);

} // namespace runner
} // namespace kavex
