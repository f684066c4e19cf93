#include "runner/child_start.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runner/child_signals.h"

extern char** environ;

namespace kavex {
namespace runner {

namespace {

// Everything from here to start_child() runs in the child between fork and
// exec: system calls on memory made before the fork, nothing else.

void write_errno(int fd, int err) {
    const ssize_t w = ::write(fd, &err, sizeof err);
    (void)w;
}

// Reads until every write end is closed.
void wait_for_eof(int fd) {
    char c;
    ssize_t n;
    do {
        n = ::read(fd, &c, 1);
    } while (n > 0 || (n < 0 && errno == EINTR));
}

// A descriptor of the child's that lies among the standard ones is moved
// above them first, so that the dup2 calls cannot overwrite one another.
int above_standard(int fd) { return fd >= 0 && fd < 3 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd; }

bool make_standard(int from, int to) { return from < 0 || ::dup2(from, to) == to; }

bool join_group(const child_setup_t& setup) {
    switch (setup.group_kind) {
    case child_setup_t::own_session:
        return ::setsid() >= 0;
    case child_setup_t::own_group:
        return ::setpgid(0, 0) == 0;
    case child_setup_t::joined_group:
        return ::setpgid(0, setup.group) == 0;
    }
    return false;
}

// Closes every descriptor from 3 on but `a` and `b` (either may be -1).
void close_all_but(int a, int b) {
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    const int kept[2] = {low >= 3 ? low : high, high};
    unsigned int from = 3;
    bool closed = true;
    for (const int k : kept) {
        if (k < 3 || static_cast<unsigned int>(k) < from)
            continue;
        if (static_cast<unsigned int>(k) > from)
            closed = closed && ::close_range(from, static_cast<unsigned int>(k) - 1, 0) == 0;
        from = static_cast<unsigned int>(k) + 1;
    }
    closed = closed && ::close_range(from, ~0U, 0) == 0;
    if (!closed)
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != a && fd != b)
                ::close(fd);
}

// Asked for after the fork: a starter that ended before it would never send
// the signal, so its end is looked for once the request is in place.
bool end_with_parent(const child_setup_t& setup, pid_t parent) {
    if (setup.parent_death_signal == 0)
        return true;
    if (::prctl(PR_SET_PDEATHSIG, setup.parent_death_signal) != 0)
        return false;
    if (::getppid() != parent) {
        errno = ESRCH;
        return false;
    }
    return true;
}

[[noreturn]] void become_program(const exec_plan_t& plan, const child_setup_t& setup, int report, int ready,
                                 pid_t parent) {
    report = above_standard(report);
    const int gate = above_standard(setup.gate);
    const int in = above_standard(setup.in);
    const int out = above_standard(setup.out);
    const int err = above_standard(setup.err);
    int error = 0;
    if (report < 0 || (setup.gate >= 0 && gate < 0) || (setup.in >= 0 && in < 0) || (setup.out >= 0 && out < 0) ||
        (setup.err >= 0 && err < 0) || !join_group(setup) || !end_with_parent(setup, parent) || !make_standard(in, 0) ||
        !make_standard(out, 1) || !make_standard(err, 2))
        error = errno;
    // The caller waits for this one to close, whatever else stays open.
    if (ready >= 0)
        ::close(ready);
    close_all_but(report, gate);
    if (gate >= 0) {
        wait_for_eof(gate);
        ::close(gate);
    }
    if (!error && !plan.path())
        error = plan.search_error();
    if (!error) {
        ::execve(plan.path(), plan.argv(), environ);
        error = errno;
        if (error == ENOEXEC)
            ::execve("/bin/sh", plan.shell_argv(), environ);
    }
    write_errno(report, error ? error : EINVAL);
    ::_exit(setup.exec_failed_exit);
}

void close_pipe(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

started_child_t start_child(const exec_plan_t& plan, const child_setup_t& setup) {
    started_child_t started;
    int report[2] = {-1, -1};
    int ready[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0 || (setup.gate >= 0 && ::pipe2(ready, O_CLOEXEC) != 0)) {
        started.error = errno;
        started.failed_call = "pipe";
        close_pipe(report);
        return started;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = fork_with_default_signals();
    if (pid == 0)
        become_program(plan, setup, report[1], ready[1], parent);
    const int fork_error = errno;
    ::close(report[1]);
    report[1] = -1;
    if (ready[1] >= 0)
        ::close(ready[1]);
    ready[1] = -1;
    if (pid < 0) {
        close_pipe(report);
        close_pipe(ready);
        started.error = fork_error;
        started.failed_call = "fork";
        return started;
    }
    if (ready[0] >= 0) {
        wait_for_eof(ready[0]);
        close_pipe(ready);
    }
    ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
    started.pid = pid;
    started.exec_report = report[0];
    return started;
}

void read_exec_report(int& fd, int& exec_error) {
    while (fd >= 0) {
        int err = 0;
        const ssize_t n = ::read(fd, &err, sizeof err);
        if (n < 0 && errno == EINTR)
            continue;
        // Not complete yet: the exec has not happened, or another child
        // forked meanwhile still holds a copy of the write end.
        if (n < 0 && errno == EAGAIN)
            return;
        if (n == static_cast<ssize_t>(sizeof err))
            exec_error = err;
        ::close(fd);
        fd = -1;
    }
}

} // namespace runner
} // namespace kavex
