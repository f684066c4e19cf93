/*
 * Reads a process's owner, program, arguments and state from the /proc entries named by its
 * number. Each function answers with false or an empty value when an entry cannot be read, and
 * does not throw for that.
 */
#include "kavexdc/own_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace kavex {
namespace dc {

namespace {

// A command line is short; a longer one is not one of the suite's.
const size_t cmdline_cap = 64 * 1024;

std::string proc_path(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

} // namespace

bool is_mine(pid_t pid) {
    struct stat st;
    // The owner of the /proc/<pid>/ directory is the process's user. A pid of zero or below is
    // refused before any stat is made.
    return pid > 0 && ::stat(proc_path(pid, "").c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

std::string program_of(pid_t pid) {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink(proc_path(pid, "exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    std::string path(exe, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // The kernel appends " (deleted)" to the link of a program unlinked or replaced since it
    // started. Removing it gives back the path on disk.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.erase(path.size() - deleted.size());
    return path;
}

std::vector<std::string> arguments_of(pid_t pid) {
    std::vector<std::string> args;
    const int fd = ::open(proc_path(pid, "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return args;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > cmdline_cap) {
            ::close(fd);
            return args;
        }
    }
    ::close(fd);
    // Arguments are NUL-terminated: "a\0b\0" gives "a" and "b", and the loop stops at the end
    // without adding an empty last argument. An unterminated last piece is kept whole.
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find('\0', from);
        args.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return args;
}

bool has_ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string stat;
    std::getline(std::ifstream(proc_path(pid, "stat")), stat);
    // The name in parentheses may itself contain ')' or blanks, so the last ')' marks its end, and
    // a Z after it marks a zombie. An unreadable stat file leaves the string empty, and the answer
    // is then false.
    const std::string::size_type end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && stat.compare(end_of_name, 3, ") Z") == 0;
}

std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

} // namespace dc
} // namespace kavex
