#pragma once
// The cues of the su stand-in (tests/base/su_stand_ins/stand_in) for a test
// that ends the program at a known moment of a root command: a folder
// anyone may write, with the FIFOs su reads the password ("password") and
// the word to go on once the command has run ("go-on") from, where su writes
// its pid to "asking" or "acted" when it gets there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/temp_dir.h"

namespace app_test {

class su_cues_t {
public:
    su_cues_t() {
        ::chmod(dir_.path().c_str(), 0777);
        for (const std::string& fifo : {password(), go_on()})
            if (::mkfifo(fifo.c_str(), 0666) != 0 || ::chmod(fifo.c_str(), 0666) != 0)
                throw std::runtime_error("cannot make " + fifo);
    }

    // For SU_STAND_IN_ASK and SU_STAND_IN_AFTER.
    const std::string& path() const { return dir_.path(); }
    std::string asking() const { return path() + "/asking"; }
    std::string acted() const { return path() + "/acted"; }
    std::string password() const { return path() + "/password"; }
    std::string go_on() const { return path() + "/go-on"; }

private:
    temp_dir_t dir_;
};

// A process that still runs (a zombie has ended).
inline bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::string::size_type paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// Waits for a condition of other processes; the bound only turns a hang into
// a failure.
template <typename Condition>
bool wait_for(const Condition& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline pid_t pid_in(const std::string& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Writes a line to the FIFO when somebody still reads it.
inline bool answer_fifo(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x\n", 2) == 2;
    ::close(fd);
    return written;
}

} // namespace app_test
