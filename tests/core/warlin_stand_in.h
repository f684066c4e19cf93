#pragma once
// The stand-in monitor for tests: started with a configuration naming sockets
// and a pid file in a temporary directory; its record of received commands
// is read line by line. Its client mode speaks to a command socket.
#include "kavex_test_paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monitor/sp_ipc.h"
#include "tests/core/command_test_support.h"

extern char** environ;

namespace warlin_test {

inline std::string monitor_program() {
    const std::string staged = std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/kavex-warlin";
    if (!std::string(KAVEX_STAGING_ROOT).empty() && ::access(staged.c_str(), X_OK) == 0)
        return staged;
    return std::string(KAVEX_TEST_BUILD_DIR) + "/sim/warlin/warlin-sim";
}

// Starts a program with its standard output on a pipe; the read end is
// returned through out_fd. It dies with the test, even when the test itself
// crashes: left running, it would hold the test's standard error, for which
// ctest waits.
inline pid_t spawn_with_output(std::vector<std::string> args, int& out_fd) {
    if (::access(args[0].c_str(), X_OK) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Made before the fork: the test may run threads by now, and a child
    // forked beside them may only call async-signal-safe functions.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], 1);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(out[1]);
    out_fd = out[0];
    return pid;
}

// Waits until `in` has something to read, or ended; false at the deadline.
inline bool readable_within(FILE* in, std::chrono::milliseconds deadline) {
    pollfd p = {::fileno(in), POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(deadline.count()));
        if (n >= 0 || errno != EINTR)
            return n > 0;
    }
}

// The next line, without its line feed; "<nothing>" once the writer ended
// without another. A signal that cuts the read short (the program under test
// handles SIGCHLD, without SA_RESTART, when any of its children ends) is no
// end: the read goes on.
inline std::string read_line(FILE* in) {
    std::string line;
    for (;;) {
        const int c = std::getc(in);
        if (c == EOF) {
            if (std::ferror(in) && errno == EINTR) {
                std::clearerr(in);
                continue;
            }
            return line.empty() ? "<nothing>" : line;
        }
        if (c == '\n')
            return line;
        line += static_cast<char>(c);
    }
}

// The wait status of `pid`, a child of this process; -1 when it cannot be
// had (somebody else collected it).
inline int wait_status(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    return got == pid ? status : -1;
}

class monitor_t {
public:
    // Writes the configuration file the stand-in reads and returns its path;
    // by default one with the two sockets and the pid file only.
    typedef std::function<std::string(const monitor_t&)> conf_writer_t;

    explicit monitor_t(const std::vector<std::string>& switches = {}, const conf_writer_t& write_conf = nullptr) {
        main_path = dir / "main.sock";
        task_path = dir / "task.sock";
        pid_path = dir / "warlin.pid";
        conf_path = write_conf ? write_conf(*this) : write_default_conf();
        std::vector<std::string> args = {monitor_program(), "-c", conf_path};
        args.insert(args.end(), switches.begin(), switches.end());
        int out = -1;
        pid_ = spawn_with_output(args, out);
        output_ = ::fdopen(out, "r");
        // A stand-in that never says it is ready is not waited for beyond
        // the deadline; the destructor stops it.
        ready = readable_within(output_, start_deadline) && next_line() == "ready";
    }
    // Stopped with SIGTERM, then SIGKILL when it outlives a deadline.
    ~monitor_t() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + stop_deadline;
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        std::fclose(output_);
    }
    monitor_t(const monitor_t&) = delete;
    monitor_t& operator=(const monitor_t&) = delete;

    // The next line the stand-in printed, or "<nothing>" once it ended.
    std::string next_line() { return read_line(output_); }

    // Waits for the stand-in's end and gives its wait status.
    int wait_exit() {
        const int status = wait_status(pid_);
        pid_ = -1;
        return status;
    }

    kavex::ipc::sp_ipc_t client(int timeout_ms = 500) const {
        return kavex::ipc::sp_ipc_t("local:" + main_path, "local:" + task_path, timeout_ms);
    }
    pid_t pid() const { return pid_; }

    cmdtest::temp_dir_t dir;
    std::string main_path, task_path, pid_path, conf_path;
    bool ready = false;

private:
    std::string write_default_conf() const {
        const std::string path = dir / "kavex-warlin.conf";
        std::ofstream(path) << "#version: 3\n"
                            << "MainSocket = local:" << main_path << "\n"
                            << "Socket = local:" << task_path << "\n"
                            << "PidFile = " << pid_path << "\n";
        return path;
    }

    // Deadlines that only bound a failure; a loaded machine may need much
    // of them.
    static constexpr std::chrono::seconds start_deadline{120};
    static constexpr std::chrono::seconds stop_deadline{10};

    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// One run of the stand-in's client mode; gives the line it printed ("no
// reply" or "reply ...") once the peer closed the connection.
inline std::string send_command(const std::vector<std::string>& client_args) {
    std::vector<std::string> args = {monitor_program()};
    args.insert(args.end(), client_args.begin(), client_args.end());
    int out = -1;
    const pid_t pid = spawn_with_output(args, out);
    FILE* in = ::fdopen(out, "r");
    const std::string line = read_line(in);
    std::fclose(in);
    const int status = wait_status(pid);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "client failed";
    return line;
}

} // namespace warlin_test
