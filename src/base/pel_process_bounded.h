#pragma once
// Runs a program to its end or to a bound, whichever comes first, and
// captures what it writes. A program that hangs (a script waiting for
// something that never comes) is stopped with everything it started, and
// the caller hears of it as of any failure.
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "runner/bound_passed_text.h"

namespace pel {

struct bounded_run_t {
    // False when no child could be made; `failure` says why.
    bool started = false;
    // The run passed its bound and its process group was killed.
    bool timed_out = false;
    // Raw wait status; -1 when it is not known (nothing started, or a
    // killed run whose end did not come in time).
    int status = -1;
    std::string out;
    std::string err;
    // Why the run did not do its work, whatever its status says: it could
    // not be started, or it passed its bound. Empty otherwise.
    std::string failure;
};

// What each of standard output and standard error keeps, in bytes; the
// rest is read and dropped, so that the child is never held by a full pipe.
extern const std::size_t bounded_output_cap;

// Runs `path` (searched in PATH when it has no slash) with `args`, the whole
// argument vector with the program's name first, without a shell, on the
// calling thread, and returns once it ended or `bound_ms` passed. The child
// runs in a process group of its own, with standard input at its end and
// every signal at its default, none blocked. The run is over when the child
// has ended, even when something it started keeps its output open. Past the
// bound the whole group is killed and the run waits a moment more (at most
// bounded_kill_grace_ms) for the child's end, so that a stopped script is
// gone once the caller goes on. The child is waited for by its id, not
// through the program's reaper, so any thread may run this. A program that
// cannot be executed ends with 127, its error text saying why.
bounded_run_t run_bounded(const std::string& path, const std::vector<std::string>& args, unsigned int bound_ms);
extern const unsigned int bounded_kill_grace_ms;

// run_bounded on a thread of its own; returns at once. `done` gets the
// result on the GTK thread, through the job queue (pel::pel_io); nothing
// when there is no queue.
typedef boost::function<void(const bounded_run_t&)> bounded_done_t;
void start_bounded(const std::string& path, const std::vector<std::string>& args, unsigned int bound_ms,
                   const bounded_done_t& done);

// Kills the process group of every bounded run still going; their results
// tell of the kill (status SIGKILL), not of a bound. For the
// program's end: nobody would hear of them, and a hung one would outlive
// the program.
void stop_bounded_runs();

} // namespace pel
