#pragma once
// The processes of a stand-in script that hangs: it appends "SCRIPT_PID
// CHILD_PID" to a file of the test's before it waits, and whatever stops the
// run must stop both. A test reads them, waits for their end, and kills what
// is left so that nothing outlives it.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kavex_test {

inline std::vector<pid_t> hung_pids(const std::string& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (long pid; in >> pid;)
        pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// Gone, or ended and only waiting for its parent to collect it.
inline bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::string::size_type close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Whether every process is gone within the deadline, which only bounds a
// failure.
inline bool all_gone(const std::vector<pid_t>& pids, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        bool gone = true;
        for (pid_t pid : pids)
            gone = gone && process_gone(pid);
        if (gone)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline bool any_alive(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        if (!process_gone(pid))
            return true;
    return false;
}

// Ends what the file names, for a test that failed before its run did.
inline void kill_hung(const std::string& file) {
    for (pid_t pid : hung_pids(file))
        if (pid > 0 && !process_gone(pid))
            ::kill(pid, SIGKILL);
}

} // namespace kavex_test
