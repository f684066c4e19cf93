#pragma once
// What the disk image tests share: the content of devices to image (their
// disks are made up: base/made_up_disks.h), unpacking an image, and
// the image programs still alive among a process's children. Everything here
// forks and execs without starting a thread, so that a program test may call
// it before it forks the program.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace image_test {

// Runs a program found in PATH and returns its standard output; `status`
// receives the raw wait status (-1 when it could not be started).
inline std::string run(const std::vector<std::string>& args, int* status = nullptr) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "";
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t got; rc == 0 && (got = ::read(out[0], buf, sizeof buf)) != 0;)
        if (got > 0)
            text.append(buf, static_cast<std::size_t>(got));
    ::close(out[0]);
    int st = -1;
    if (rc == 0)
        ::waitpid(pid, &st, 0);
    if (status)
        *status = st;
    return text;
}

inline std::string random_bytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(gen());
    return data;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The content of a gzip file; `ok` tells whether gzip found it whole.
inline std::string gunzip(const std::string& path, bool* ok = nullptr) {
    int status = -1;
    const std::string text = run({"gzip", "-dc", path}, &status);
    if (ok)
        *ok = status == 0;
    return text;
}

// The ids of the dd and gzip processes whose parent is `parent` (of that
// program alone when `only` is given).
inline std::vector<int> image_programs_of(int parent, const std::string& only = "") {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid ...": the name may hold blanks, so it is
        // found by its parentheses.
        const std::string::size_type open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
            continue;
        if (ppid == parent && (comm == "dd" || comm == "gzip") && (only.empty() || comm == only))
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// Bytes the status text "Creating image <target>: <n> <unit> currently
// created." shows for `target`; -1 for any other text.
inline double shown_size(const std::string& status, const std::string& target) {
    std::smatch m;
    const std::regex form("Creating image (.*): ([0-9]+) (bytes|KB|MB|GB) currently created\\.");
    if (!std::regex_match(status, m, form) || m[1] != target)
        return -1;
    const std::string unit = m[3];
    const double scale = unit == "GB" ? 1 << 30 : unit == "MB" ? 1 << 20 : unit == "KB" ? 1 << 10 : 1;
    return std::stod(m[2]) * scale;
}

inline bool process_gone(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    return !in;
}

} // namespace image_test
