#include "runner/child_run.h"
#include "runner/pidfd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "runner/capped_read.h"
#include "runner/child_start.h"

namespace kavex {
namespace runner {

const unsigned int kill_grace_ms = 2000;

namespace {

typedef std::chrono::steady_clock steady_t;

// What one look at an output reads at most while the child runs, so that a
// child writing without end cannot hold the loop; the look after its end
// takes up to twice the cap.
const std::size_t read_per_look = 1 << 16;
// Without a pid file descriptor the child's end is looked for this often.
const int look_interval_ms = 10;

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct fds_t {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};
    // The child's exec report (child_start.h).
    int exec_report = -1;
    int pidfd = -1;
    ~fds_t() {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &in[0], &in[1], &exec_report, &pidfd})
            close_fd(*fd);
    }
};

int ms_until(steady_t::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_t::now()).count();
    return left > 0 ? static_cast<int>(left > 1 << 30 ? 1 << 30 : left) : 0;
}

// SIGPIPE blocked on this thread while the child's input is written, so
// that a child that closed its input makes the write fail with EPIPE
// instead of ending the program; a SIGPIPE the write raised is taken back.
class quiet_sigpipe_t {
public:
    quiet_sigpipe_t() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~quiet_sigpipe_t() {
        if (!was_pending_) {
            const timespec now = {0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    quiet_sigpipe_t(const quiet_sigpipe_t&) = delete;
    quiet_sigpipe_t& operator=(const quiet_sigpipe_t&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
    bool was_pending_;
};

// Writes what the pipe takes now; closes it once all is written or the
// child has closed its end.
void write_input(int& fd, const std::string& input, std::size_t& written, int& input_error) {
    if (fd < 0)
        return;
    while (written < input.size()) {
        ssize_t w;
        {
            const quiet_sigpipe_t quiet;
            w = ::write(fd, input.data() + written, input.size() - written);
        }
        if (w > 0) {
            written += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN)
            return;
        input_error = w < 0 ? errno : EPIPE;
        break;
    }
    // Closed as soon as everything is written: a child that reads to the
    // end of its input must get there.
    close_fd(fd);
}

} // namespace

struct child_run_t::impl_t {
    impl_t() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~impl_t() {
        if (wake >= 0)
            ::close(wake);
    }

    // The whole group, only while its leader is not collected: until then
    // its number cannot have gone to another process or group. A child that
    // has not made its group yet is alone, and is killed alone.
    void kill_group_locked() {
        if (pid > 0 && !collected && ::kill(-pid, SIGKILL) != 0)
            ::kill(pid, SIGKILL);
    }

    // Collects the child when it has ended; false while it runs. A wait
    // that fails (the child collected by somebody else) ends it too.
    bool collect(int& status, int& wait_error) {
        std::lock_guard<std::mutex> l(lock);
        if (collected)
            return true;
        int s = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &s, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return false;
        collected = true;
        if (r == pid)
            status = s;
        else
            wait_error = errno;
        return true;
    }

    bool is_cancelled() {
        std::lock_guard<std::mutex> l(lock);
        return cancelled;
    }

    // Waits up to `ms` for the child's end, and collects it.
    bool wait_end(int pidfd, int ms, child_result_t& result) {
        const steady_t::time_point until = steady_t::now() + std::chrono::milliseconds(ms);
        while (!collect(result.status, result.wait_error)) {
            const int left = ms_until(until);
            if (left == 0)
                return false;
            pollfd p = {pidfd, POLLIN, 0};
            ::poll(&p, 1, pidfd >= 0 ? left : std::min(left, look_interval_ms));
        }
        return true;
    }

    // A killed child that did not end in time is still collected when it
    // ends, by a thread of its own, and is no longer this run's to signal.
    void leave_to_a_waiter() {
        std::lock_guard<std::mutex> l(lock);
        if (collected)
            return;
        collected = true;
        const pid_t child = pid;
        std::thread([child] {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

    std::mutex lock;
    pid_t pid = 0;
    bool collected = false;
    bool cancelled = false;
    // Wakes the run's loop at a cancel.
    const int wake;
};

child_run_t::child_run_t() : impl_(new impl_t) {}

child_run_t::~child_run_t() = default;

void child_run_t::cancel() {
    {
        std::lock_guard<std::mutex> l(impl_->lock);
        impl_->cancelled = true;
        impl_->kill_group_locked();
    }
    const uint64_t one = 1;
    const ssize_t w = ::write(impl_->wake, &one, sizeof one);
    (void)w;
}

child_result_t child_run_t::run(const child_spec_t& spec) {
    child_result_t result;
    if (spec.argv.empty()) {
        result.start_error = EINVAL;
        return result;
    }
    // Everything the child needs is made before the fork.
    const exec_plan_t plan(spec.argv, spec.program);
    fds_t fds;
    const bool made =
        impl_->wake >= 0 && ::pipe2(fds.out, O_CLOEXEC) == 0 &&
        (!spec.capture_err || ::pipe2(fds.err, O_CLOEXEC) == 0) &&
        (spec.input ? ::pipe2(fds.in, O_CLOEXEC) == 0 : (fds.in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0);
    if (!made) {
        result.start_error = errno;
        return result;
    }
    child_setup_t setup;
    setup.in = fds.in[0];
    setup.out = fds.out[1];
    setup.err = fds.err[1];

    pid_t pid;
    {
        // Under the lock: a cancel either comes first, and nothing starts,
        // or finds the child to kill.
        std::lock_guard<std::mutex> l(impl_->lock);
        if (impl_->cancelled) {
            result.cancelled = true;
            return result;
        }
        const started_child_t started = start_child(plan, setup);
        if (started.pid < 0) {
            result.start_error = started.error;
            return result;
        }
        pid = started.pid;
        fds.exec_report = started.exec_report;
        impl_->pid = pid;
    }
    result.started = true;
    fds.pidfd = pidfd_open(pid);
    for (int* child_end : {&fds.out[1], &fds.err[1], &fds.in[0]})
        close_fd(*child_end);
    for (int fd : {fds.out[0], fds.err[0], fds.in[1]})
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const std::string no_input;
    const std::string& input = spec.input ? *spec.input : no_input;
    std::size_t written = 0;
    const steady_t::time_point deadline = steady_t::now() + std::chrono::milliseconds(spec.bound_ms);
    for (;;) {
        if (impl_->collect(result.status, result.wait_error)) {
            // A cancel kills the group at once: the child's end may be its.
            result.cancelled = impl_->is_cancelled();
            // Everything the child wrote is in the pipes by now; whatever it
            // left running does not hold the run.
            read_exec_report(fds.exec_report, result.exec_error);
            read_capped(fds.out[0], result.out, spec.output_cap, 2 * spec.output_cap);
            read_capped(fds.err[0], result.err, spec.output_cap, 2 * spec.output_cap);
            return result;
        }
        if (impl_->is_cancelled()) {
            result.cancelled = true;
            break;
        }
        const int left = spec.bound_ms ? ms_until(deadline) : -1;
        if (left == 0) {
            result.bound_passed = true;
            break;
        }
        enum { wake_at, end_at, exec_at, out_at, err_at, in_at, count };
        pollfd p[count] = {{impl_->wake, POLLIN, 0}, {fds.pidfd, POLLIN, 0},  {fds.exec_report, POLLIN, 0},
                           {fds.out[0], POLLIN, 0},  {fds.err[0], POLLIN, 0}, {fds.in[1], POLLOUT, 0}};
        // Closed descriptors (-1) are skipped by poll.
        const int timeout = fds.pidfd >= 0 ? left : left < 0 ? look_interval_ms : std::min(left, look_interval_ms);
        if (::poll(p, count, timeout) <= 0)
            continue;
        if (p[exec_at].revents)
            read_exec_report(fds.exec_report, result.exec_error);
        if (p[out_at].revents)
            read_capped(fds.out[0], result.out, spec.output_cap, read_per_look);
        if (p[err_at].revents)
            read_capped(fds.err[0], result.err, spec.output_cap, read_per_look);
        if (p[in_at].revents)
            write_input(fds.in[1], input, written, result.input_error);
    }

    {
        std::lock_guard<std::mutex> l(impl_->lock);
        impl_->kill_group_locked();
    }
    if (!impl_->wait_end(fds.pidfd, kill_grace_ms, result))
        impl_->leave_to_a_waiter();
    read_exec_report(fds.exec_report, result.exec_error);
    read_capped(fds.out[0], result.out, spec.output_cap, 2 * spec.output_cap);
    read_capped(fds.err[0], result.err, spec.output_cap, 2 * spec.output_cap);
    return result;
}

} // namespace runner
} // namespace kavex
