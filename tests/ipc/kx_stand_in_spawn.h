#ifndef KAVEX_TESTS_IPC_KX_STAND_IN_SPAWN_H
#define KAVEX_TESTS_IPC_KX_STAND_IN_SPAWN_H

#include "kavex_test_paths.h"
#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

// Starts the stand-in agent of sim/agent (run by its own first line, with the
// system's Python 3) with the given switches and its standard output on a
// pipe, whose read end goes to `out`. It dies with the test, even when the
// test itself crashes.
inline pid_t SpawnStandInAgent(const std::vector<std::string>& switches, int& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> args{KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent"};
    args.insert(args.end(), switches.begin(), switches.end());
    // Made before the fork: the test may run threads by now, and a child
    // forked beside them may only call async-signal-safe functions (an
    // allocation could wait for good on a lock another thread held).
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    return pid;
}

#endif
