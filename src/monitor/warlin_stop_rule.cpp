/*
 * Picks each stop's signal; interrupted records the SIGINT that signal_for measures three seconds
 * from, and a first call records its own.
 */
#include "monitor/warlin_stop_rule.h"

#include <signal.h>

namespace pel {

int warlin_stop_rule_t::signal_for(pid_t pid, std::time_t now) {
    if (first_) {
        first_ = false;
        last_pid_ = pid;
        last_time_ = now;
    }
    // Interrupted at 100: SIGKILL at 104, SIGINT at 103.
    if (last_pid_ == pid && last_time_ + 3 < now)
        return SIGKILL;
    // A new process starts over with SIGINT.
    last_pid_ = pid;
    return SIGINT;
}

void warlin_stop_rule_t::interrupted(pid_t pid, std::time_t at) {
    last_pid_ = pid;
    last_time_ = at;
}

} // namespace pel
