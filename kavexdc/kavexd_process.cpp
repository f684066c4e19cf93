#include "kavexdc/kavexd_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>

#include <boost/system/system_error.hpp>

#include "kavexdc/kavexd_home_processes.h"
#include "kavexdc/kavexd_probe.h"

namespace kavex {
namespace dc {

struct kavexd_process_t::impl_t {
    std::vector<std::string> command;
    std::string socket_path;
    std::string pid_file;
    unsigned start_bound_ms;
    started_signal_t on_started;
};

namespace {

boost::system::system_error generic_error(int err, const std::string& text) {
    return boost::system::system_error(err, boost::system::generic_category(), text);
}

std::string command_text(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& a : command)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// Reads everything the start command writes until it closes its end, for at
// most bound_ms; false when the bound passed first.
bool read_until_closed(int fd, unsigned bound_ms, std::string& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    char buffer[4224];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true;
        if (ready == 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        output.append(buffer, static_cast<size_t>(n));
    }
}

std::string duration_text(unsigned ms) {
    if (ms % 1000 != 0)
        return std::to_string(ms) + " ms";
    return ms == 1000 ? "1 second" : std::to_string(ms / 1000) + " seconds";
}

void write_all(int fd, const char* p, size_t n) {
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

kavexd_process_t::kavexd_process_t(const std::vector<std::string>& command, const std::string& socket_path,
                                   const std::string& pid_file, unsigned start_bound_ms)
    : impl_(std::make_shared<impl_t>()), on_started(impl_->on_started) {
    impl_->command = command;
    impl_->socket_path = socket_path;
    impl_->pid_file = pid_file;
    impl_->start_bound_ms = start_bound_ms;
}

const std::string& kavexd_process_t::socket_path() const { return impl_->socket_path; }

unsigned kavexd_process_t::start_bound_ms() const { return impl_->start_bound_ms; }

void kavexd_process_t::start() {
    const std::vector<std::string>& command = impl_->command;
    if (command.empty())
        throw generic_error(EINVAL, "popen  failed");
    replace_silent_daemon();
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed in a threaded program.
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string exec_failed = "cannot start " + command[0] + ": ";

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw generic_error(errno, "popen " + command_text(command) + " failed");
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw generic_error(err, "popen " + command_text(command) + " failed");
    }
    if (pid == 0) {
        // A group of its own, which a start that never ends is killed with:
        // whatever it started and still waits for goes with it.
        ::setpgid(0, 0);
        if (fds[1] != STDOUT_FILENO)
            ::dup2(fds[1], STDOUT_FILENO);
        else
            ::fcntl(STDOUT_FILENO, F_SETFD, 0);
        ::execv(argv[0], argv.data());
        // Tell the user why, the way a shell would have.
        const int err = errno;
        write_all(STDOUT_FILENO, exec_failed.data(), exec_failed.size());
        const char* reason = ::strerror(err);
        write_all(STDOUT_FILENO, reason, ::strlen(reason));
        write_all(STDOUT_FILENO, "\n", 1);
        ::_exit(127);
    }
    // Also here, so that the group exists before anything may kill it.
    ::setpgid(pid, pid);
    ::close(fds[1]);

    std::string output;
    const bool ended = read_until_closed(fds[0], impl_->start_bound_ms, output);
    ::close(fds[0]);
    if (!ended) {
        // Only while the start command is not yet collected: until then its
        // number, and so its group's, cannot have gone to anybody else.
        siginfo_t info;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            ::kill(-pid, SIGKILL);
        if (!output.empty() && output.back() != '\n')
            output += '\n';
        output += command[0] + " did not finish starting within " + duration_text(impl_->start_bound_ms) +
                  "; it was stopped\n";
    }

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        status = -1; // somebody else collected it; the status is unknown
    impl_->on_started(status, output);
}

bool kavexd_process_t::is_active() {
    struct stat st;
    if (::stat(impl_->socket_path.c_str(), &st) != 0)
        return false;
    // Bounded: a daemon that is stopped or stuck takes the connection into
    // its backlog and never answers.
    return kavexd_version_within(impl_->socket_path, kavexd_answer_deadline_ms) > 599;
}

// A daemon of this home that is still there but does not answer (stopped,
// stuck) holds its socket: a new one must not start beside it, it takes its
// place. Looked for by what it runs, not by the pid file, which may name
// another home's daemon or anybody by now. SIGKILL, since a stopped process
// would keep a SIGTERM pending.
void kavexd_process_t::replace_silent_daemon() {
    // Killed, it is gone at once; only its parent's collecting it may lag.
    const int end_wait_ms = 2000;
    for (const pid_t pid : home_daemons(impl_->command))
        kill_home_daemon(pid, impl_->command, end_wait_ms);
}

void kavexd_process_t::terminate() {
    const std::string& path = impl_->pid_file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw generic_error(errno, "cannot open " + path);
    char text[64];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    const int read_err = errno;
    ::close(fd);
    if (n < 0)
        throw generic_error(read_err, "cannot read " + path);
    text[n] = '\0';

    // One decimal number after leading white space. Only a positive pid is
    // taken: 0 and negative numbers would signal process groups or everybody.
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text, &end, 10);
    const bool number = end != text && errno == 0;
    if (!number || pid <= 0 || pid > INT_MAX || (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))))
        throw generic_error(EINVAL, "cannot read " + path);

    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        throw generic_error(errno, "cannot kill process:" + std::to_string(pid));
}

} // namespace dc
} // namespace kavex
