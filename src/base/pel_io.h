#pragma once
// The job queue into the GTK thread: the one way other threads (and the GTK
// thread itself, for deferred work) hand work to the GLib main loop.
// A source that reports faster than a window redraws posts through
// coalesced_refresh_t (base/coalesced_refresh.h) instead.
#include <cstddef>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class pel_io_t {
public:
    struct impl;

    // Attaches the queue's source to the default main context. Throws
    // pel_error_t when the wake-up pipe or the source cannot be made.
    pel_io_t();

    // Queues `job` to run on the thread that iterates the default main
    // context once `due` (seconds since the epoch; 0 or a past time means at
    // once) has come. Callable from any thread, also from inside a job; never
    // blocks beyond a short lock.
    void post(const boost::function<void()>& job, long due);

    // Whether a job runs now on the GTK thread: called from a main loop
    // nested inside that job (a dialog's), it says the queue runs nothing
    // until the job returns. GTK thread only.
    bool held() const;

    // Jobs waiting in the queue, due or not; for measurements.
    std::size_t queued() const;
    // Of those, the jobs whose time has come.
    std::size_t queued_due() const;

private:
    boost::shared_ptr<impl> impl_;
};

// The program's queue, published by the application object at start-up.
extern pel_io_t* pel_io;

} // namespace pel
