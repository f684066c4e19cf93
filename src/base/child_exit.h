#pragma once
// How the runners learn of the exit of the children they start (through
// runner/child_start.h, the one way children are made): through the
// program's reaper when one runs (kx_cemetery_t::current()), otherwise each
// child is waited for by a thread of its own, so that the runners also work in
// tools and before the application object exists. Every child a runner
// starts is handed to await_child_exit: until then nobody collects it.
#include <sys/types.h>

#include <boost/function.hpp>

namespace pel {

// Calls `callback` with the raw wait status of `pid` once it has ended: at
// once on this thread when it has ended already, otherwise on the thread
// that reaps it. A status that cannot be had (the child was collected by
// somebody else) is reported as kx_cemetery_t::lost_status.
void await_child_exit(int pid, const boost::function<void(int status)>& callback);

} // namespace pel
