/*
 * Finds the daemons of one home by scanning /proc rather than trusting a pid file. A process
 * counts when is_mine() accepts it, its arguments after the first include the command's whole
 * "-ini=" argument, and it runs the same program. That program is matched by an identical first
 * argument or, failing that, by real_path() of the command's program equalling program_of() for
 * the process. kill_home_daemon() repeats that test through held_process_t before sending SIGKILL.
 */
#include "kavexdc/kavexd_home_processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <memory>

#include "kavexdc/held_process.h"
#include "kavexdc/kavexd_log.h"
#include "kavexdc/own_process.h"

namespace kavex {
namespace dc {

namespace {

const char ini_prefix[] = "-ini=";

} // namespace

std::string home_argument(const std::vector<std::string>& command) {
    // Index 0 is the program, so only later arguments are looked at; a bare "-ini=" with nothing
    // after the 5 prefix characters does not name a home, and the whole argument, prefix included,
    // is returned.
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
    // Fast path: the same program string as the command. Otherwise both sides are compared as
    // resolved programs, and an unresolvable command program never matches.
    if (args.front() == command.front())
        return true;
    const std::string program = real_path(command.front());
    return !program.empty() && program_of(pid) == program;
}

std::vector<pid_t> home_daemons(const std::vector<std::string>& command) {
    std::vector<pid_t> found;
    if (home_argument(command).empty())
        return found;
    // The deleter closes the directory on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Skips /proc entries that are not wholly a positive int-sized number, and this process,
        // which may carry the same arguments.
        if (end == e->d_name || *end != '\0' || pid <= 0 || pid > INT_MAX || pid == self)
            continue;
        if (is_home_daemon(static_cast<pid_t>(pid), command))
            found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

bool kill_home_daemon(pid_t pid, const std::vector<std::string>& command, int wait_ms) {
    // The check answers empty to accept the pid and a reason to refuse it, so a nonempty refusal
    // means it is no longer the home's daemon.
    const held_process_t held(pid, [&command](pid_t p) {
        return is_home_daemon(p, command) ? std::string() : "not a daemon of " + home_argument(command);
    });
    if (held.gone() || !held.refusal().empty())
        return false;
    if (held.signal(SIGKILL) != 0) {
        current_logger().log(log_t::warning, "cannot end the daemon " + std::to_string(pid) +
                                                 " that does not answer: " + std::generic_category().message(errno));
        return false;
    }
    held.wait_end(wait_ms);
    return true;
}

} // namespace dc
} // namespace kavex
