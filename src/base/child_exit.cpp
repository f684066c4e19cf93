/*
 * Passes a child's exit status to a callback, through the program's reaper when one exists,
 * otherwise through a detached thread that waits for that child alone.
 */
#include "base/child_exit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <boost/thread/thread.hpp>

#include "base/kx_cemetery.h"

namespace pel {

void await_child_exit(int pid, const boost::function<void(int status)>& callback) {
    boost::shared_ptr<kx_cemetery_t> reaper = kx_cemetery_t::current();
    if (reaper) {
        reaper->bury(pid, callback);
        return;
    }
    // The thread retries waitpid when a signal interrupts it; any other failure reports
    // lost_status.
    boost::thread([pid, callback] {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        callback(r == pid ? status : kx_cemetery_t::lost_status);
    }).detach();
}

} // namespace pel
