#pragma once
// The processes that belong to a test's home: a program ends while its
// daemon starter still runs the daemon's start command, which names the
// home's daemon settings; the daemon it forks carries the same command line
// and would live on in a home that is gone. A home stops them before it goes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace pel_test {

// A process's command line, its arguments separated by NULs. A process may
// end while it is read (the read then fails with ESRCH): it reads as far as
// it got, and a zombie's reads empty.
inline std::string read_cmdline(pid_t pid) {
    std::string cmdline;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return cmdline;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        cmdline.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return cmdline;
}

// The processes (other than this one) whose command line holds `text`.
inline std::vector<pid_t> processes_with(const std::string& text) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(e->d_name));
        if (pid == ::getpid())
            continue;
        std::string cmdline = read_cmdline(pid);
        for (char& c : cmdline)
            if (c == '\0')
                c = ' ';
        if (cmdline.find(text) != std::string::npos)
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// Kills every process whose command line names a path below `dir`, and those
// they fork meanwhile (a fork carries its parent's command line), until none
// is left; false when some outlived a deadline that only bounds a failure.
inline bool stop_processes_below(const std::string& dir) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::vector<pid_t> left = processes_with(dir + "/");
        if (left.empty())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace pel_test
