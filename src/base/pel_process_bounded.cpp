/*
 * Runs a program to its end or to a time bound through child_run_t, then turns the raw result into
 * bounded_run_t, with a failure text chosen in a fixed order. Each run is entered in a global set
 * while it goes, so stop_bounded_runs can cancel every run still going; start_bounded does the
 * same run on a detached thread and posts the result to the job queue.
 */
#include "base/pel_process_bounded.h"

#include <exception>
#include <set>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "base/errno_text.h"
#include "base/pel_io.h"
#include "runner/child_run.h"

namespace pel {

// 1 << 20 is 1048576 bytes per stream.
const std::size_t bounded_output_cap = 1 << 20;
const unsigned int bounded_kill_grace_ms = kavex::runner::kill_grace_ms;

namespace {

typedef boost::shared_ptr<kavex::runner::child_run_t> child_run_ptr;

// The runs going now, for the program's end.
boost::mutex& runs_lock() {
    static boost::mutex lock;
    return lock;
}
std::set<child_run_ptr>& runs() {
    static std::set<child_run_ptr> going;
    return going;
}

// Keeps the run in the set for the scope's life, so it is removed once run() returns or throws.
struct registered_t {
    explicit registered_t(const child_run_ptr& run) : run_(run) {
        boost::mutex::scoped_lock l(runs_lock());
        runs().insert(run_);
    }
    ~registered_t() {
        boost::mutex::scoped_lock l(runs_lock());
        runs().erase(run_);
    }
    registered_t(const registered_t&) = delete;
    registered_t& operator=(const registered_t&) = delete;

private:
    child_run_ptr run_;
};

} // namespace

bounded_run_t run_bounded(const std::string& path, const std::vector<std::string>& args, unsigned int bound_ms) {
    kavex::runner::child_spec_t spec;
    spec.argv = args;
    spec.program = path;
    spec.output_cap = bounded_output_cap;
    spec.bound_ms = bound_ms;
    const child_run_ptr child = boost::make_shared<kavex::runner::child_run_t>();
    kavex::runner::child_result_t ran;
    {
        const registered_t registered(child);
        ran = child->run(spec);
    }

    bounded_run_t run;
    run.started = ran.started;
    run.timed_out = ran.bound_passed;
    run.status = ran.status;
    run.out = std::move(ran.out);
    run.err = std::move(ran.err);
    // A program that cannot be executed is no failure of the run: it ended
    // with 127, and its error text says why, as it would under a shell.
    if (ran.exec_error)
        run.err += "cannot start " + path + ": " + pel_utils::errno_text(ran.exec_error) + "\n";
    // Only one failure text is kept: not started, then bound passed, then wait error; an exec
    // error alone leaves failure empty.
    if (!ran.started)
        run.failure = "cannot start " + path + ": " + pel_utils::errno_text(ran.start_error);
    else if (ran.bound_passed)
        run.failure = kavex::runner::bound_passed_text(bound_ms);
    else if (ran.wait_error)
        run.failure = "cannot wait for " + path + ": " + pel_utils::errno_text(ran.wait_error);
    return run;
}

void start_bounded(const std::string& path, const std::vector<std::string>& args, unsigned int bound_ms,
                   const bounded_done_t& done) {
    boost::thread([path, args, bound_ms, done] {
        bounded_run_t run;
        try {
            run = run_bounded(path, args, bound_ms);
        } catch (const std::exception& e) {
            // A throwing run still reaches done, with started false, status -1 and the exception
            // text as failure.
            run.failure = e.what();
        }
        if (pel_io)
            pel_io->post([done, run] { done(run); }, 0);
    }).detach();
}

void stop_bounded_runs() {
    // Held while iterating, since finishing runs erase themselves from the set on other threads.
    boost::mutex::scoped_lock l(runs_lock());
    for (const child_run_ptr& run : runs())
        run->cancel();
}

} // namespace pel
