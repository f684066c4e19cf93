#pragma once
// One run of a child program: started from an argument vector (never a
// shell unless the caller runs one) in a process group of its own, with
// every signal at its default and none blocked, its outputs captured up to
// a cap, and waited for to its end, to its bound or to a cancel, whatever it
// does with its outputs. A child that closes its output and blocks, or that
// leaves something running with its output open, cannot hold the caller:
// the run is over when the child has ended, and past the bound (or at a
// cancel) the child's whole group is killed.
//
// The child is waited for by its own id (a pid file descriptor polled beside
// the pipes, or short looks where the kernel lacks one), so the runner
// neither takes nor loses the children that other code waits for.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kavex {
namespace runner {

struct child_spec_t {
    // The whole argument vector, the program's name first.
    std::vector<std::string> argv;
    // The program to execute, searched in PATH when it has no slash; empty
    // for argv's first element.
    std::string program;
    // Written to the child's standard input, which is then closed; the
    // caller keeps it alive for the run. Without it the child reads
    // /dev/null.
    const std::string* input = nullptr;
    // Without it the child writes its errors to ours.
    bool capture_err = true;
    // What each captured output keeps, in bytes; the rest is read and
    // dropped, so that the child never waits on a full pipe.
    std::size_t output_cap = 1 << 20;
    // 0: no bound.
    unsigned int bound_ms = 0;
};

struct child_result_t {
    // A child was made; when not, start_error is why (pipes, fork).
    bool started = false;
    int start_error = 0;
    // The program could not be executed (the child then ended with 127).
    int exec_error = 0;
    // The run passed its bound, or was cancelled, and the child's group was
    // killed.
    bool bound_passed = false;
    bool cancelled = false;
    // The raw wait status; -1 when it is not known: nothing started, a
    // killed child whose end did not come within kill_grace_ms, or a wait
    // that failed.
    int status = -1;
    // Why the wait for the child failed (somebody else collected it).
    int wait_error = 0;
    // Why the input could not be written in full (the child closed its
    // standard input first).
    int input_error = 0;
    std::string out;
    std::string err;
};

// How long the end of a killed child is waited for before its run returns
// without it; it is collected all the same when it comes.
extern const unsigned int kill_grace_ms;

class child_run_t {
public:
    child_run_t();
    ~child_run_t();
    child_run_t(const child_run_t&) = delete;
    child_run_t& operator=(const child_run_t&) = delete;

    // Runs the child on the calling thread and returns once the run is
    // over. One run per object.
    child_result_t run(const child_spec_t& spec);

    // From any thread: kills the child's group at once and makes run()
    // return, cancelled, once the child has ended (within kill_grace_ms).
    // Before run() has started a child, nothing will be started.
    void cancel();

private:
    struct impl_t;
    std::unique_ptr<impl_t> impl_;
};

} // namespace runner
} // namespace kavex
