/*
 * Sums the seconds of each start-to-stop run; every stopwatch reads the time through one shared
 * atomic clock pointer, which falls back to time(NULL) while it is null.
 */
#include "scanner/pel_timer.h"

#include <atomic>

namespace pel {

namespace {

// Read on the GTK thread and the scanner's I/O thread.
std::atomic<pel_timer_t::clock_fn_t> shared_clock{nullptr};

} // namespace

void pel_timer_t::reset() {
    accumulated_ = 0;
    start_ = cur_time();
}

void pel_timer_t::start() {
    if (running_)
        return;
    start_ = cur_time();
    running_ = true;
}

void pel_timer_t::stop() {
    if (!running_)
        return;
    accumulated_ += cur_time() - start_;
    running_ = false;
}

// While running, the closed runs plus the open one: 30 accumulated and started 5 s ago gives 35.
int64_t pel_timer_t::get() const { return running_ ? accumulated_ + (cur_time() - start_) : accumulated_; }

time_t pel_timer_t::cur_time() const {
    const clock_fn_t now = shared_clock.load();
    return now ? now() : ::time(nullptr);
}

void pel_timer_t::set_clock(clock_fn_t now) { shared_clock.store(now); }

} // namespace pel
