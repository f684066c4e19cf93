#pragma once
// A GLib time-out on the GTK thread with a signal raised at each expiry.
// start() may be called from any thread: the arming goes through the job
// queue (pel::pel_io).
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace pel {

class pel_timeout_t {
public:
    // Any value other than periodic fires once.
    enum timeout_type : int { one_shot = 0, periodic = 1 };

    struct impl;

private:
    // Declared first: the signal reference below is bound to it.
    boost::shared_ptr<impl> impl_;

public:
    pel_timeout_t();
    // Copies share one timer.
    pel_timeout_t(const pel_timeout_t& other);
    pel_timeout_t& operator=(const pel_timeout_t&) = delete;
    // The last copy disarms the timer.
    ~pel_timeout_t();

    // Arms, or re-arms with the new interval, at the next dispatch of the job
    // queue. Any kind other than periodic fires once.
    void start(unsigned long interval_ms, timeout_type kind);
    // Disarms now, including an arming still waiting in the queue.
    void stop();

    // Slots run on the GTK thread, in the order they were connected.
    boost::signals2::signal<void()>& signal;
};

} // namespace pel
