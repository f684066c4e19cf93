#pragma once
// Runs a check in a child process without root's privileges, where
// permission bits are enforced. Returns the check's result.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "single_threaded.h"

inline bool as_other_user(const std::function<bool()>& check) {
    kavex_test::wait_until_single_threaded();
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
