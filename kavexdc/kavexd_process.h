#pragma once
// Start, liveness test and stop of the private scanning daemon.
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

namespace kavex {
namespace dc {

class kavexd_process_t {
public:
    // (wait status of the start command, 0 when the daemon already ran;
    //  everything the start command wrote to its standard output)
    typedef boost::signals2::signal<void(int, const std::string&)> started_signal_t;

    // A daemon's start that has not ended after a minute is not going to:
    // loading its bases takes seconds.
    static const unsigned default_start_bound_ms = 60000;

    // The start command is a program and its arguments, run without a shell,
    // so that paths with blanks or quotes in them stay single arguments.
    kavexd_process_t(const std::vector<std::string>& command, const std::string& socket_path,
                     const std::string& pid_file, unsigned start_bound_ms = default_start_bound_ms);

    // Runs the start command to its end and emits on_started on this thread.
    // A daemon of this home that is still there, though it did not answer,
    // is ended first (kavexd_home_processes.h): the command's "-ini="
    // argument names the home. The command runs in a process group of its
    // own with every signal at its default, none blocked, and reads
    // /dev/null; its errors go to ours. Its end is what is waited for: a
    // start that has not ended after start_bound_ms, whatever it does with
    // its output, is given up, its process group killed, and the output ends
    // with a line that says so.
    void start();
    // The socket exists and the daemon answers with a version above 599
    // within kavexd_answer_deadline_ms (kavexd_probe.h).
    bool is_active();
    // SIGTERM to the process in the pid file when it is this home's daemon
    // (held_process.h); does not wait for it to end.
    void terminate();

    const std::string& socket_path() const;
    unsigned start_bound_ms() const;

private:
    void replace_silent_daemon();

    struct impl_t;
    std::shared_ptr<impl_t> impl_;

public:
    started_signal_t& on_started;
};

} // namespace dc
} // namespace kavex
