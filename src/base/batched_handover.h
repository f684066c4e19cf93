#pragma once
// An ordered stream of events from worker threads to the GTK thread, handed
// over in batches.
//
// One job per event lets a burst (a scan's results) grow the job queue
// without bound, and the GTK thread then stays in one dispatch until every
// one of them has run: the window neither redraws nor answers meanwhile.
// Here the workers' events gather behind a coalesced_refresh_t, so the job
// queue holds at most two jobs of the stream however large the burst. On the
// GTK thread the events run in the order they were pushed, a slice of about
// `slice_ms` at a time; what a slice leaves waits for a job posted from an
// idle call below GTK's redraw priority, so that the window redraws and
// answers between slices. Every event runs inside a job of the queue: a modal
// dialog opened by one holds back the rest, as it holds back every job.
//
// Made on any thread; destroyed, if ever, on the GTK thread. Events still
// waiting then are dropped.
#include <cstddef>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/pel_io.h"

namespace pel {

class batched_handover_t {
public:
    typedef boost::function<void()> event_t;

    batched_handover_t(const pel_io_t& io, unsigned int slice_ms);
    ~batched_handover_t();
    batched_handover_t(const batched_handover_t&) = delete;
    batched_handover_t& operator=(const batched_handover_t&) = delete;

    // Any thread, also the GTK thread; waits for the GTK thread no longer
    // than it takes that thread to swap two lists. An exception of the event
    // is logged when it runs, and the next one runs all the same.
    void push(const event_t& event);

    // Events pushed and not yet run to their end; any thread.
    std::size_t waiting() const;

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
