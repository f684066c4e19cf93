#pragma once
// How the runners fork their children and learn of their exit: through the
// program's reaper when one runs (kx_cemetery_t::current()), otherwise each
// child is waited for by a thread of its own, so that the runners also work in
// tools and before the application object exists.
#include <sys/types.h>

#include <boost/function.hpp>

namespace pel {

// fork(); returns what fork() returns, errno intact on failure. The child
// starts with every signal at its default and none blocked, whatever the
// forking thread has blocked or the program ignores. Every child made here
// is handed to await_child_exit: until then nobody collects it.
pid_t fork_reaped_child();

// Calls `callback` with the raw wait status of `pid` once it has ended: at
// once on this thread when it has ended already, otherwise on the thread
// that reaps it. A status that cannot be had (the child was collected by
// somebody else) is reported as kx_cemetery_t::lost_status.
void await_child_exit(int pid, const boost::function<void(int status)>& callback);

} // namespace pel
