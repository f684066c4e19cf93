#pragma once
// The stand-in session manager (sim/xsmp) for tests: its record of events is
// collected line by line, and commands (save, die, drop) are written to it.
#include "kavex_test_paths.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xsmp_test {

class session_manager_t {
public:
    session_manager_t() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::string program = std::string(KAVEX_TEST_BUILD_DIR) + "/sim/xsmp/xsmp-sim";
        char* argv[] = {&program[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
        reader_ = std::thread([this, fd = out[0]] { read_output(fd); });
        const std::string prefix = "SESSION_MANAGER=";
        const std::string line = wait_for(prefix);
        address = line.empty() ? "" : line.substr(prefix.size());
    }
    ~session_manager_t() {
        ::close(in_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reader_.join();
    }
    session_manager_t(const session_manager_t&) = delete;
    session_manager_t& operator=(const session_manager_t&) = delete;

    // The first recorded line that begins with `prefix`, once there is one;
    // empty when the stand-in ended (or a deadline that only bounds a failure
    // passed) first.
    std::string wait_for(const std::string& prefix) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        changed_.wait_for(lock, std::chrono::seconds(120), [&] { return find_locked(prefix, found) || ended_; });
        return found;
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    void send(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("write to the session manager");
    }

    // The value for the SESSION_MANAGER variable of its clients.
    std::string address;

private:
    bool find_locked(const std::string& prefix, std::string& found) const {
        for (const std::string& l : lines_)
            if (l.compare(0, prefix.size(), prefix) == 0) {
                found = l;
                return true;
            }
        return false;
    }

    void read_output(int fd) {
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                break;
            }
            pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                lines_.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            changed_.notify_all();
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    int in_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

} // namespace xsmp_test
