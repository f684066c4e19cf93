#pragma once
// The one way the program, the daemon client and the agent dialog make a
// child process. In a threaded program a child is a copy of the whole
// memory taken while other threads may hold locks (the logger's, a
// stream's, the allocator's) that nobody will ever release in it: a child
// that took one before its exec would hang for good. So between fork and
// exec the child makes only async-signal-safe system calls on what was made
// before the fork (exec_plan_t), and says nothing itself: when its program
// cannot be executed it writes the errno on a close-on-exec pipe, its exec
// report, and ends; the parent reads the report and says why.
//
// The child starts with every signal at its default and none blocked
// (fork_with_default_signals). Who collects it is the caller's choice.
#include <sys/types.h>

#include "runner/exec_plan.h"

namespace kavex {
namespace runner {

struct child_setup_t {
    // Become the child's standard input, output and error; -1 leaves it the
    // caller's own.
    int in = -1;
    int out = -1;
    int err = -1;

    enum group_kind_t {
        // setsid(): a session and process group of its own.
        own_session,
        // A process group of its own in the caller's session.
        own_group,
        // The process group `group`, which must be in the caller's session.
        joined_group,
    };
    group_kind_t group_kind = own_session;
    pid_t group = 0;

    // When set, the read end of a pipe that the child reads to its end
    // before its exec: the caller lets it go on by closing its write ends.
    // start_child() then returns only once the child has made its group and
    // closed every other descriptor, so that a signal to its group reaches
    // it from then on.
    int gate = -1;

    // The exit code of a child whose program cannot be executed.
    int exec_failed_exit = 127;

    // When set, the signal the child gets when the thread that started it
    // ends (the process, for the main thread), SIGKILL included: for a child
    // that must not outlive the program, such as a prompt whose answer
    // nobody would act on. It lasts through the exec, but not through one of
    // a set-user-ID program, nor into the child's own children. A child
    // whose starter has already ended does not reach its exec.
    int parent_death_signal = 0;
};

struct started_child_t {
    // The child; -1 when none was made: `error` is then why, and
    // `failed_call` the call that failed ("pipe" or "fork").
    pid_t pid = -1;
    int error = 0;
    const char* failed_call = "";
    // The read end (non-blocking, close-on-exec) of the child's exec report,
    // for read_exec_report(); the caller's to close.
    int exec_report = -1;
};

// Forks a child that sets itself up as `setup` says and executes `plan`;
// returns at once (see child_setup_t::gate). Descriptors of the caller's
// other than those given are closed in the child.
started_child_t start_child(const exec_plan_t& plan, const child_setup_t& setup);

// Reads the exec report on `fd`: `exec_error` gets the errno of an exec that
// failed, and is left alone otherwise. The errno is written before the child
// ends, so once the child has ended, or has closed a descriptor it was given
// (which it holds until its exec or its end), one look tells. Closes `fd` and
// sets it to -1 once the report is complete. Nothing for -1.
void read_exec_report(int& fd, int& exec_error);

} // namespace runner
} // namespace kavex
