/*
 * Sends one signal with debug logging, and refuses any pid that is not positive.
 */
#include "base/kill.h"

#include <libintl.h>
#include <signal.h>

#include <cerrno>

#include "base/text_utils.h"
#include "log/pel_log.h"

namespace pel_utils {

int kill(pid_t pid, int signal) {
    PEL_LOG(LOG_DEBUG, format("kill(%d, %d)", static_cast<int>(pid), signal));
    if (pid <= 0) {
        PEL_LOG(LOG_DEBUG, "skip kill for PID=" << pid);
        errno = ESRCH;
        return -1;
    }
    const int rc = ::kill(pid, signal);
    if (rc != 0) {
        const int err = errno;
        PEL_LOG(LOG_DEBUG, format(gettext("cannot send 'kill(%d, %d)'"), static_cast<int>(pid), signal));
        // The errno of the failed call is restored after logging, because callers that get -1 read
        // it.
        errno = err;
    }
    return rc;
}

} // namespace pel_utils
