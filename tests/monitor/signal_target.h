#pragma once
// Processes that say which signals they receive, for the tests of which
// process the program signals: the stand-in monitor, and a stranger that
// holds a pid file as the monitor does (signal_recorder.py). Each prints
// "reload" for SIGHUP, "interrupt ignored" for SIGINT and "mark" for SIGUSR1;
// a test marks one and reads what it received before the mark.
#include "kavex_test_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace signal_test {

inline std::string recorder_script() { return KAVEX_TEST_SOURCE_DIR "/tests/monitor/signal_recorder.py"; }

// The stand-in monitor as installed, and the same program from the build
// tree, which is not the monitor's program.
inline std::string installed_monitor() { return KAVEX_STAGING_ROOT "/opt/kavex/kavex-warlin"; }
inline std::string monitor_elsewhere() { return KAVEX_TEST_BUILD_DIR "/sim/warlin/warlin-sim"; }

class signal_target_t {
public:
    // Starts `args` (under `uid` when it is not -1, which needs root) with
    // its output on a pipe, and waits until it says "ready". Started before
    // the test starts any thread: the child only calls what is safe then.
    explicit signal_target_t(std::vector<std::string> args, uid_t uid = static_cast<uid_t>(-1)) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            if (uid != static_cast<uid_t>(-1) && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(127);
            // After the change of user, which clears it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(out[1], 1);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        ready = next_line() == "ready";
    }
    ~signal_target_t() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ::close(out_);
    }
    signal_target_t(const signal_target_t&) = delete;
    signal_target_t& operator=(const signal_target_t&) = delete;

    pid_t pid() const { return pid_; }

    // Marks `marked` (this process, or one that writes to its output, such
    // as the user's monitor of a split stand-in) and gives the signals said
    // before the mark since the last one: "HUP", "INT" and "TERM" in order,
    // then "<no mark>" when the mark did not come. A signal pending together
    // with the mark is said before it when its number is lower than the
    // mark's: SIGWINCH marks the stranger after a SIGTERM.
    std::vector<std::string> received(pid_t marked = 0, int mark = SIGUSR1) {
        std::vector<std::string> signals;
        if (::kill(marked ? marked : pid_, mark) != 0)
            return {"<no mark>"};
        for (;;) {
            const std::string line = next_line();
            if (line == "mark")
                return signals;
            if (line == "<nothing>") {
                signals.push_back("<no mark>");
                return signals;
            }
            if (line == "reload")
                signals.push_back("HUP");
            else if (line == "interrupt ignored")
                signals.push_back("INT");
            else if (line == "terminate")
                signals.push_back("TERM");
        }
    }

    // The next line printed, without its line feed; "<nothing>" once the
    // output ended or a deadline that only bounds a failure passed.
    std::string next_line() {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const std::string::size_type end = buffer_.find('\n');
            if (end != std::string::npos) {
                const std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "<nothing>";
            pollfd p = {out_, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return "<nothing>";
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return "<nothing>";
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    bool ready = false;

private:
    static constexpr std::chrono::seconds deadline{120};

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

} // namespace signal_test
