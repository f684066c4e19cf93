#pragma once
// The stopwatch of a scan: whole seconds while it runs, so that pausing a
// scan does not count as scanning time.
#include <cstdint>
#include <ctime>

namespace pel {

class pel_timer_t {
public:
    pel_timer_t() = default;
    virtual ~pel_timer_t() = default;

    // Forgets the accumulated time; a running stopwatch goes on from now.
    void reset();
    // Nothing happens when it already runs (or, for stop, is already stopped).
    void start();
    void stop();
    // The seconds counted so far, including the current run.
    int64_t get() const;

    // The current time in whole seconds: the stopwatches' clock.
    virtual time_t cur_time() const;

    // Puts another clock in place of time(NULL) for every stopwatch that
    // reads the shared one (null: time(NULL) again). The scan page shows
    // hours of scanning, which a test of the running program cannot wait
    // for; set it before a scan starts.
    typedef time_t (*clock_fn_t)();
    static void set_clock(clock_fn_t now);

private:
    time_t start_ = 0;
    int64_t accumulated_ = 0;
    bool running_ = false;
};

} // namespace pel
