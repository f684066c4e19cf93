#pragma once
// How the runners fork their children and learn of their exit: through the
// program's reaper when one runs (kx_cemetery_t::current()), otherwise each
// child is waited for by a thread of its own, so that the runners also work in
// tools and before the application object exists.
#include <sys/types.h>

#include <boost/function.hpp>

namespace pel {

// fork(); returns what fork() returns, errno intact on failure.
pid_t fork_reaped_child();

// Calls `callback` with the raw wait status of `pid` once it has ended: at
// once on this thread when that is already known, otherwise on the thread
// that reaps it.
void await_child_exit(int pid, const boost::function<void(int status)>& callback);

} // namespace pel
