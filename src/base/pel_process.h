#pragma once
// A long-running shell command line ("/bin/sh -c"), started so that it cannot
// end before the reaper knows it, with its end announced on the reaper's
// thread and again on the GTK thread.
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace pel {

class pel_process_t {
public:
    struct impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    explicit pel_process_t(const std::string& command);
    // Copies share one child and one set of signals.
    pel_process_t(const pel_process_t& other);
    pel_process_t& operator=(const pel_process_t&) = delete;

    // Starts the command. Unless `force` is set nothing is started while a
    // child runs. Throws pel_error_t when the child cannot be made. A shell
    // that cannot be executed ends with 1 (status 256), and why is logged
    // once its end is reported.
    void start(bool force);
    // SIGTERM to the child's process group; nothing when no child runs.
    void stop();
    // The children started from now on get `signal` when the program ends,
    // however it ends (see child_setup_t::parent_death_signal); 0: none.
    void set_parent_death_signal(int signal);
    bool active() const;

    std::string get_command() const;
    void set_command(const std::string& command);

    // Emitted on the starting thread once the child is registered.
    boost::signals2::signal<void()>& started;
    // Emitted on the GTK thread (through pel::pel_io) with the raw wait status.
    boost::signals2::signal<void(int)>& exited_gui;
    // Emitted on the thread that reports the exit (the reaper's).
    boost::signals2::signal<void(int)>& exited_reaper;
};

} // namespace pel
