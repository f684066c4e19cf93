#include "base/pel_process_bounded.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <set>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "base/capped_read.h"
#include "base/child_exit.h"
#include "base/default_signals.h"
#include "base/pel_io.h"

namespace pel {

const std::size_t bounded_output_cap = 1 << 20;
const unsigned int bounded_kill_grace_ms = 2000;

namespace {

typedef std::chrono::steady_clock steady_t;

// The child's end as the reaper reports it, on the reaper's thread. Shared
// with the reaper's callback, which may come after the run was given up.
struct child_end_t {
    child_end_t() : told(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~child_end_t() {
        if (told >= 0)
            ::close(told);
    }
    child_end_t(const child_end_t&) = delete;
    child_end_t& operator=(const child_end_t&) = delete;

    void ended(int s) {
        boost::mutex::scoped_lock l(lock);
        collected = true;
        status = s;
        const uint64_t one = 1;
        const ssize_t w = ::write(told, &one, sizeof one);
        (void)w;
    }
    bool has_ended(int& s) {
        boost::mutex::scoped_lock l(lock);
        s = status;
        return collected;
    }
    // The group is killed only while its leader is not collected: until
    // then its number cannot have gone to another process or group. A child
    // that has not made its group yet is alone, and is killed alone.
    void kill_group() {
        boost::mutex::scoped_lock l(lock);
        if (!collected && pid > 0 && ::kill(-pid, SIGKILL) != 0)
            ::kill(pid, SIGKILL);
    }

    const int told;
    pid_t pid = 0;
    bool collected = false;
    int status = -1;
    boost::mutex lock;
};

// The runs going now, for the program's end.
boost::mutex& runs_lock() {
    static boost::mutex lock;
    return lock;
}
std::set<boost::shared_ptr<child_end_t>>& runs() {
    static std::set<boost::shared_ptr<child_end_t>> going;
    return going;
}

struct registered_t {
    explicit registered_t(const boost::shared_ptr<child_end_t>& end) : end_(end) {
        boost::mutex::scoped_lock l(runs_lock());
        runs().insert(end_);
    }
    ~registered_t() {
        boost::mutex::scoped_lock l(runs_lock());
        runs().erase(end_);
    }
    registered_t(const registered_t&) = delete;
    registered_t& operator=(const registered_t&) = delete;

private:
    boost::shared_ptr<child_end_t> end_;
};

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct fds_t {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in = -1;
    ~fds_t() {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &in})
            close_fd(*fd);
    }
};

int ms_until(steady_t::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_t::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the reaper's word, at most `ms`.
bool wait_end(child_end_t& end, int ms) {
    const steady_t::time_point until = steady_t::now() + std::chrono::milliseconds(ms);
    int status;
    while (!end.has_ended(status)) {
        const int left = ms_until(until);
        if (left == 0)
            return false;
        pollfd p = {end.told, POLLIN, 0};
        ::poll(&p, 1, left);
    }
    return true;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* path, char* const* argv, const fds_t& fds) {
    ::setsid();
    restore_default_signals();
    if (::dup2(fds.in, 0) < 0 || ::dup2(fds.out[1], 1) < 0 || ::dup2(fds.err[1], 2) < 0)
        ::_exit(127);
    if (::close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
    ::execvp(path, argv);
    ::_exit(127);
}

} // namespace

bounded_run_t run_bounded(const std::string& path, const std::vector<std::string>& args, unsigned int bound_ms) {
    bounded_run_t run;
    const steady_t::time_point deadline = steady_t::now() + std::chrono::milliseconds(bound_ms);
    // Everything the child needs is made before fork.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fds_t fds;
    const boost::shared_ptr<child_end_t> end = boost::make_shared<child_end_t>();
    fds.in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (end->told < 0 || fds.in < 0 || ::pipe2(fds.out, O_CLOEXEC) != 0 || ::pipe2(fds.err, O_CLOEXEC) != 0) {
        run.failure = std::string("cannot start ") + path + ": " + std::strerror(errno);
        return run;
    }

    pid_t pid;
    int fork_error;
    {
        const signals_blocked_t blocked;
        pid = fork_reaped_child();
        if (pid == 0)
            exec_child(path.c_str(), argv.data(), fds);
        fork_error = errno;
    }
    if (pid < 0) {
        run.failure = std::string("cannot start ") + path + ": " + std::strerror(fork_error);
        return run;
    }
    run.started = true;
    {
        boost::mutex::scoped_lock l(end->lock);
        end->pid = pid;
    }
    const registered_t registered(end);
    await_child_exit(pid, [end](int status) { end->ended(status); });
    close_fd(fds.out[1]);
    close_fd(fds.err[1]);
    close_fd(fds.in);
    for (int fd : {fds.out[0], fds.err[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    for (;;) {
        int status;
        if (end->has_ended(status)) {
            // Everything the child wrote is in the pipes by now; whatever
            // it left running does not hold the run.
            pel_utils::read_capped(fds.out[0], run.out, bounded_output_cap, 2 * bounded_output_cap);
            pel_utils::read_capped(fds.err[0], run.err, bounded_output_cap, 2 * bounded_output_cap);
            run.status = status;
            return run;
        }
        const int left = ms_until(deadline);
        if (left == 0)
            break;
        pollfd p[3] = {{end->told, POLLIN, 0}, {fds.out[0], POLLIN, 0}, {fds.err[0], POLLIN, 0}};
        if (::poll(p, 3, left) <= 0)
            continue;
        // Closed pipes (-1) are skipped by poll.
        if (p[1].revents)
            pel_utils::read_capped(fds.out[0], run.out, bounded_output_cap, 1 << 16);
        if (p[2].revents)
            pel_utils::read_capped(fds.err[0], run.err, bounded_output_cap, 1 << 16);
    }

    end->kill_group();
    run.timed_out = true;
    run.failure = bound_passed_text(bound_ms);
    if (wait_end(*end, bounded_kill_grace_ms)) {
        int status;
        end->has_ended(status);
        run.status = status;
    }
    return run;
}

void start_bounded(const std::string& path, const std::vector<std::string>& args, unsigned int bound_ms,
                   const bounded_done_t& done) {
    boost::thread([path, args, bound_ms, done] {
        bounded_run_t run;
        try {
            run = run_bounded(path, args, bound_ms);
        } catch (const std::exception& e) {
            run.failure = e.what();
        }
        if (pel_io)
            pel_io->post([done, run] { done(run); }, 0);
    }).detach();
}

void stop_bounded_runs() {
    boost::mutex::scoped_lock l(runs_lock());
    for (const boost::shared_ptr<child_end_t>& end : runs())
        end->kill_group();
}

} // namespace pel
