#include "kavexdc/kavexd_home_processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "kavexdc/own_process.h"

namespace kavex {
namespace dc {

namespace {

const char ini_prefix[] = "-ini=";

void wait_for_end(pid_t pid, int pidfd, int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        if (pidfd >= 0) {
            // Readable once the process has ended.
            pollfd p = {pidfd, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        if (has_ended(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(10, left)));
    }
}

} // namespace

std::string home_argument(const std::vector<std::string>& command) {
    for (size_t i = 1; i < command.size(); ++i)
        if (command[i].compare(0, sizeof ini_prefix - 1, ini_prefix) == 0 && command[i].size() > sizeof ini_prefix - 1)
            return command[i];
    return std::string();
}

bool is_home_daemon(pid_t pid, const std::vector<std::string>& command) {
    const std::string home = home_argument(command);
    if (pid <= 0 || home.empty() || !is_mine(pid))
        return false;
    const std::vector<std::string> args = arguments_of(pid);
    bool names_home = false;
    for (size_t i = 1; i < args.size(); ++i)
        names_home = names_home || args[i] == home;
    if (!names_home)
        return false;
    if (args.front() == command.front())
        return true;
    const std::string program = real_path(command.front());
    return !program.empty() && program_of(pid) == program;
}

std::vector<pid_t> home_daemons(const std::vector<std::string>& command) {
    std::vector<pid_t> found;
    if (home_argument(command).empty())
        return found;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || pid <= 0 || pid > INT_MAX || pid == self)
            continue;
        if (is_home_daemon(static_cast<pid_t>(pid), command))
            found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

bool kill_home_daemon(pid_t pid, const std::vector<std::string>& command, int wait_ms) {
    // Held before the process is looked at: whatever the pid names by the
    // time of the signal, the signal goes to the process looked at, or fails.
    const int pidfd = pidfd_open(pid);
    if (pidfd < 0 && errno == ESRCH)
        return false;
    bool killed = false;
    if (is_home_daemon(pid, command)) {
        killed = pidfd >= 0 ? pidfd_send_signal(pidfd, SIGKILL) == 0 : ::kill(pid, SIGKILL) == 0;
        if (killed)
            wait_for_end(pid, pidfd, wait_ms);
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return killed;
}

} // namespace dc
} // namespace kavex
