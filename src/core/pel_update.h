#pragma once
// Runs the suite's updater script, one run at a time, and tells the rest of
// the program when a run starts and ends. The script downloads and installs
// the virus bases; the program only starts it, stops it and reports.
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace pel {

class pel_update_t {
public:
    enum update_mode_t {
        normal = 0,
        // The central-protection agent reported new bases.
        after_agent = 1,
    };

    struct impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    pel_update_t();

    // Starts the script unless a run is active (that is only logged). Throws
    // pel_error_t when the child cannot be made.
    void start(update_mode_t mode);
    // Ends the running script with its process group; the end is reported
    // through the signals like any other.
    void stop();
    bool active() const;

    // All three on the GTK thread; sig_finished comes before sig_exited,
    // which carries the raw wait status.
    boost::signals2::signal<void()>& sig_started;
    boost::signals2::signal<void()>& sig_finished;
    boost::signals2::signal<void(int)>& sig_exited;
};

} // namespace pel
