#include "kavexdc/kavexd_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>

#include <boost/system/system_error.hpp>

#include "kavexdc/held_process.h"
#include "kavexdc/kavexd_home_processes.h"
#include "kavexdc/kavexd_probe.h"
#include "runner/bound_passed_text.h"
#include "runner/child_run.h"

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
    kavex::runner::child_spec_t spec;
    spec.argv = command;
    // The daemon's start says why it fails on its standard output; what it
    // writes to standard error is the program's to see, as before a shell.
    spec.capture_err = false;
    spec.bound_ms = impl_->start_bound_ms;
    // Not under PATH: the command names its program.
    spec.program = command[0].find('/') == std::string::npos ? "./" + command[0] : command[0];
    kavex::runner::child_run_t run;
    const kavex::runner::child_result_t ran = run.run(spec);
    if (!ran.started)
        throw generic_error(ran.start_error, "popen " + command_text(command) + " failed");

    std::string output = ran.out;
    // Said the way a shell would have said it.
    if (ran.exec_error)
        output +=
            "cannot start " + command[0] + ": " + boost::system::generic_category().message(ran.exec_error) + "\n";
    if (ran.bound_passed) {
        if (!output.empty() && output.back() != '\n')
            output += '\n';
        output += command[0] + " " + kavex::runner::bound_passed_text(impl_->start_bound_ms) + "\n";
    }
    // -1 when its end is not known: killed and not yet ended, or collected
    // by somebody else.
    impl_->on_started(ran.status, output);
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

    // Whatever the file names, only this home's daemon is signalled.
    const held_process_t held(static_cast<pid_t>(pid), [this](pid_t p) {
        return is_home_daemon(p, impl_->command) ? std::string() : ", which is not this home's daemon";
    });
    if (held.signal(SIGTERM) != 0)
        throw generic_error(errno, "cannot kill process:" + std::to_string(pid) + held.refusal());
}

} // namespace dc
} // namespace kavex
