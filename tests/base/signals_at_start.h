#pragma once
// What a child starts with of its signals, for the tests of every runner of
// children: the blocked and ignored sets a process holds, the process started
// with given arguments, and the signals as a program that starts children
// holds them.
#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_util.h"

namespace kavex_test {

// The SigBlk and SigIgn lines of the process's status.
inline std::string sets_of(pid_t pid) {
    const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    std::string sets;
    for (const char* name : {"SigBlk:", "SigIgn:"}) {
        const std::string::size_type at = status.find(name);
        if (at != std::string::npos)
            sets += status.substr(at, status.find('\n', at) + 1 - at);
    }
    return sets;
}

// The process whose arguments are exactly `args`, once there is one, looked
// for with `until` (the test's wait: with or without a main loop); 0 when
// none came.
inline pid_t process_with(const std::vector<std::string>& args,
                          const std::function<bool(const std::function<bool()>&)>& until) {
    std::string wanted;
    for (const std::string& a : args)
        wanted += a + '\0';
    pid_t found = 0;
    until([&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream cmdline(entry.path() / "cmdline");
            if (std::string(std::istreambuf_iterator<char>(cmdline), {}) == wanted)
                found = static_cast<pid_t>(std::stol(name));
        }
        return found != 0;
    });
    return found;
}

// Signals blocked and ignored as a program that starts children holds them
// (the main program blocks SIGPIPE and SIGALRM and ignores SIGPIPE; nohup
// ignores SIGHUP), on this thread, while this lives.
class inherited_signals_t {
public:
    inherited_signals_t() {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGPIPE);
        sigaddset(&blocked, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
        pipe_ = ::signal(SIGPIPE, SIG_IGN);
        hup_ = ::signal(SIGHUP, SIG_IGN);
    }
    ~inherited_signals_t() {
        ::signal(SIGHUP, hup_);
        ::signal(SIGPIPE, pipe_);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    inherited_signals_t(const inherited_signals_t&) = delete;
    inherited_signals_t& operator=(const inherited_signals_t&) = delete;

private:
    sigset_t mask_;
    sighandler_t pipe_;
    sighandler_t hup_;
};

} // namespace kavex_test
