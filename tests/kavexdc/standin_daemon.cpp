#include "standin_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "eventually.h"
#include "kavex_test_paths.h"

int run_program(const std::vector<std::string>& argv, std::string& output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    output.clear();
    char buf[1024];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string staged_daemon_program() { return std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/kavexd"; }

standin_daemon_t::standin_daemon_t(const std::string& dir, const std::vector<std::string>& test_lines,
                                   const std::string& socket_name)
    : socket_(dir + "/" + socket_name),
      ini_(dir + "/kavex32.ini"),
      pid_file_(dir + "/kavexd.pid"),
      record_(dir + "/requests.bin"),
      pid_(0) {
    std::ofstream out(ini_);
    out << "#version: 2\n[Daemon]\nPidFile = " << pid_file_ << "\nSocket = " << socket_ << "\n[Test]\n"
        << "RecordRequests = " << record_ << "\nOwnerPid = " << getpid() << "\n";
    for (const std::string& l : test_lines)
        out << l << "\n";
}

standin_daemon_t::~standin_daemon_t() { stop(); }

int standin_daemon_t::start() {
    const int status = run_program({staged_daemon_program(), "-ini=" + ini_}, output_);
    std::ifstream in(pid_file_);
    in >> pid_;
    return status;
}

void standin_daemon_t::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // The daemon removes its pid file last thing before it ends; wait for that,
    // so that the next daemon on this socket does not meet this one. (Its exit
    // status goes to whoever adopted it, so it cannot be waited for here.)
    // A daemon started later on the same files owns the pid file by then.
    auto still_mine = [this] {
        pid_t in_file = 0;
        std::ifstream(pid_file_) >> in_file;
        return in_file == pid_;
    };
    kavex_test::eventually([&] { return !still_mine(); }, std::chrono::seconds(5));
    pid_ = 0;
}

std::string standin_daemon_t::recorded() const {
    std::ifstream in(record_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void standin_daemon_t::forget() const { std::ofstream(record_, std::ios::trunc); }
