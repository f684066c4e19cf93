#pragma once
// Runs a piece of test code in a child process and waits for it. For code
// that starts a thread the rest of the test must not have: the program's
// writer of state files keeps its thread for the life of the process, and a
// test that later forks the program itself must be down to one thread
// (single_threaded.h).
#include <unistd.h>

#include <exception>
#include <functional>
#include <stdexcept>

#include "child_wait.h"
#include "single_threaded.h"

namespace kavex_test {

// Throws when the code threw or the child did not end well.
inline void in_a_child(const std::function<void()>& code) {
    wait_until_single_threaded();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        int status = 0;
        try {
            code();
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    const int status = wait_child(pid);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the test's child did not do its part");
}

} // namespace kavex_test
