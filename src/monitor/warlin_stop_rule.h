#pragma once
// When a stop of the monitor escalates from SIGINT to SIGKILL: a process
// that is still named in the pid file more than three seconds after it was
// asked to stop is killed.
#include <sys/types.h>

#include <ctime>

namespace pel {

class warlin_stop_rule_t {
public:
    // The signal to send now to pid: SIGKILL when pid got the last SIGINT
    // more than three seconds before now, otherwise SIGINT.
    int signal_for(pid_t pid, std::time_t now);
    // Records a SIGINT that reached pid at the given time.
    void interrupted(pid_t pid, std::time_t at);

    pid_t last_pid() const { return last_pid_; }
    std::time_t last_time() const { return last_time_; }

private:
    bool first_ = true;
    pid_t last_pid_ = 0;
    std::time_t last_time_ = 0;
};

} // namespace pel
