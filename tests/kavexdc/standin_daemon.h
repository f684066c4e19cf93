#pragma once
// Starts the staged stand-in scanning daemon in a temporary directory through
// its real command line, and stops it again.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/temp_dir.h"
#include "eventually.h"

// Runs a program with arguments, without a shell; returns its wait status and
// fills in what it wrote to standard output.
int run_program(const std::vector<std::string>& argv, std::string& output);

std::string staged_daemon_program();

// The tests beside the daemon wait with the shared poll.
using kavex_test::eventually;

class standin_daemon_t {
public:
    // test_lines go into the [Test] section of the daemon's INI file.
    explicit standin_daemon_t(const std::string& dir, const std::vector<std::string>& test_lines = {},
                              const std::string& socket_name = "daemon.sock");
    ~standin_daemon_t();
    standin_daemon_t(const standin_daemon_t&) = delete;
    standin_daemon_t& operator=(const standin_daemon_t&) = delete;

    // Starts the daemon; returns the start command's wait status.
    int start();
    void stop();

    const std::string& socket() const { return socket_; }
    const std::string& ini() const { return ini_; }
    const std::string& pid_file() const { return pid_file_; }
    const std::string& start_output() const { return output_; }
    // Every request byte the daemon received so far; forget() drops them.
    std::string recorded() const;
    void forget() const;

private:
    std::string socket_;
    std::string ini_;
    std::string pid_file_;
    std::string record_;
    std::string output_;
    pid_t pid_;
};
