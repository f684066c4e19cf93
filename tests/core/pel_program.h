#pragma once
// The staged kavex-pel run as a child with a throw-away home: its standard
// output and error are collected line by line, and it is ended or awaited
// with generous deadlines that only bound a failure.
#include "kavex_test_paths.h"

#include "child_output.h"
#include "home_processes.h"
#include "left_event_sockets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pel_test {

// A home directory of its own in the build tree, removed at the end.
class temp_home_t {
public:
    temp_home_t() {
        const std::string base = std::string(KAVEX_TEST_BUILD_DIR) + "/test-homes";
        ::mkdir(base.c_str(), 0700);
        std::string pattern = base + "/home-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    // What the program started for this home (its scanning daemon, or the
    // start command still starting it) is stopped first: it would write into
    // the home while it goes, and live on.
    ~temp_home_t() {
        for (int attempt = 0; attempt < 3 && ::access(path.c_str(), F_OK) == 0; ++attempt) {
            stop_processes_below(path);
            std::system(("rm -rf '" + path + "'").c_str());
        }
    }
    temp_home_t(const temp_home_t&) = delete;
    temp_home_t& operator=(const temp_home_t&) = delete;

    std::string kavex_dir() const { return path + "/.kavex"; }
    // Writes the user's monitor settings, so that the program looks for the
    // monitor at these sockets and not at the staging root's.
    void write_warlin_conf(const std::string& main_socket, const std::string& task_socket,
                           const std::string& pid_file) const {
        ::mkdir(kavex_dir().c_str(), 0700);
        std::ofstream(kavex_dir() + "/kavex-warlin.conf")
            << "#version: 3\nAddress = local:" << main_socket << "\nMainSocket = local:" << main_socket
            << "\nSocket = local:" << task_socket << "\nPidFile = " << pid_file << "\n";
    }

    std::string path;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class pel_program_t {
public:
    // Deadlines only bound a failure; a loaded machine may need all of it.
    static constexpr std::chrono::seconds deadline{120};

    // `extra_env` entries "NAME=value" replace the test's own variable of
    // that name; a bare "NAME" leaves it out (such as "DISPLAY", for a start
    // without a display).
    pel_program_t(const temp_home_t& home, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {})
        : pel_program_t(home.path, args, extra_env) {}
    // The same in the home at `home` (which the test may have given the
    // person), run through `runner` when given: a program and its arguments
    // that run the rest, such as setpriv to run it as the person.
    pel_program_t(const std::string& home, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {}, const std::vector<std::string>& runner = {}) {
        std::vector<std::string> argv_s = runner;
        argv_s.push_back(std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/kavex-pel");
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> replaced = {"HOME"};
        for (const std::string& entry : extra_env)
            replaced.push_back(name_of(entry));
        std::vector<std::string> env_s;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (std::find(replaced.begin(), replaced.end(), name_of(entry)) == replaced.end())
                env_s.push_back(entry);
        }
        env_s.push_back("HOME=" + home);
        // Start-up's pause for the monitor and the daemon is left out (the
        // stand-ins are up at once); exported, the variable wins.
        if (!std::getenv("KAVEX_TEST_START_PAUSE_MS"))
            env_s.push_back("KAVEX_TEST_START_PAUSE_MS=0");
        for (const std::string& entry : extra_env)
            if (entry.find('=') != std::string::npos)
                env_s.push_back(entry);
        std::vector<char*> argv, envp;
        for (auto& a : argv_s)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        for (auto& e : env_s)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start " + argv_s[0]);
        }
        output_.start(out[0]);
    }
    ~pel_program_t() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            remove_event_sockets_of(pid_);
        }
    }
    pel_program_t(const pel_program_t&) = delete;
    pel_program_t& operator=(const pel_program_t&) = delete;

    // Waits until a line containing `text` was written; false when the
    // program ended (or the deadline passed) first.
    bool wait_for(const std::string& text) {
        return output_.wait_until([&](const std::string& out) { return out.find(text) != std::string::npos; },
                                  deadline);
    }

    bool output_contains(const std::string& text) { return output().find(text) != std::string::npos; }

    std::string output() { return output_.text(); }

    void signal(int s) { ::kill(pid_, s); }

    // The wait status once the program ended; -1 when it outlived the
    // deadline (it is then killed).
    int wait_exit() { return wait_exit(deadline); }
    // The same with a bound of the test's own: -1 when the program still runs
    // after `within` (it is killed at the end of the test).
    int wait_exit(std::chrono::seconds within) {
        const auto until = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Killed, it did not take the program's end.
        if (WIFSIGNALED(status))
            remove_event_sockets_of(pid_);
        pid_ = -1;
        return status;
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    child_output_t output_;
};

// The exit code of a normal exit, or -1000 - signal for a death by signal.
inline int exit_code(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -1000 - WTERMSIG(status);
    return -2000;
}

} // namespace pel_test
