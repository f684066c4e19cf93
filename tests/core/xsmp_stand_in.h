#pragma once
// The stand-in session manager (sim/xsmp) for tests: its record of events is
// collected line by line, and commands (save, die, drop) are written to it.
#include "kavex_test_paths.h"

#include "child_output.h"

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
        output_.start(out[0]);
        const std::string prefix = "SESSION_MANAGER=";
        const std::string line = wait_for(prefix);
        address = line.empty() ? "" : line.substr(prefix.size());
    }
    ~session_manager_t() {
        ::close(in_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    session_manager_t(const session_manager_t&) = delete;
    session_manager_t& operator=(const session_manager_t&) = delete;

    // The first recorded line that begins with `prefix`, once there is one;
    // empty when the stand-in ended (or a deadline that only bounds a failure
    // passed) first.
    std::string wait_for(const std::string& prefix) {
        std::string found;
        output_.wait_until([&](const std::string& out) { return find(lines_of(out), prefix, found); },
                           std::chrono::seconds(120));
        return found;
    }

    std::vector<std::string> lines() { return lines_of(output_.text()); }

    void send(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("write to the session manager");
    }

    // The value for the SESSION_MANAGER variable of its clients.
    std::string address;

private:
    // The whole lines of `text`, without their ends.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        for (size_t begin = 0, nl; (nl = text.find('\n', begin)) != std::string::npos; begin = nl + 1)
            lines.push_back(text.substr(begin, nl - begin));
        return lines;
    }

    static bool find(const std::vector<std::string>& lines, const std::string& prefix, std::string& found) {
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) {
                found = l;
                return true;
            }
        return false;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    pel_test::child_output_t output_;
};

} // namespace xsmp_test
