#pragma once
// Waits for a child that runs test code, polling so that a child that hangs
// fails its test instead of the whole run.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace kavex_test {

// The child's wait status; -1 when it outlived the deadline, which only
// bounds a failure (it is then killed).
inline int wait_child(pid_t pid, std::chrono::seconds deadline = std::chrono::seconds(180)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

} // namespace kavex_test
