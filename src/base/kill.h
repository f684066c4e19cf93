#pragma once
// Sending a signal to one process.
#include <sys/types.h>

namespace pel_utils {

// kill(2) with logging. A pid of 0 or less is never signalled (it would
// reach a whole process group, or every process of the user): -1 with errno
// ESRCH.
int kill(pid_t pid, int signal);

} // namespace pel_utils
