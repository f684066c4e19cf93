#pragma once
// The monitor's process as its pid file names it, taken only when it is the
// monitor: a process of this user that holds the pid file's lock, named in
// the file, running the monitor's program. The pid file's path comes from
// settings the central server's agent may write, so the file alone proves
// nothing. The process is signalled by the rule of kavexdc/held_process.h:
// held through a pid file descriptor from before it is looked at, a signal
// reaches the process that was looked at, or nobody, whoever has its number
// by then.
#include <sys/types.h>

#include <memory>
#include <string>

namespace kavex {
namespace dc {
class held_process_t;
} // namespace dc
} // namespace kavex

namespace pel {

class warlin_process_t {
public:
    // The monitor named by the pid file at `pid_file`, running `program`.
    // Throws warlin_not_running_t (after a log line) when the file cannot be
    // opened or nobody holds its lock, and pel_error_t, translated, when the
    // file names another process or none.
    warlin_process_t(const std::string& pid_file, const std::string& program);
    ~warlin_process_t();
    warlin_process_t(const warlin_process_t&) = delete;
    warlin_process_t& operator=(const warlin_process_t&) = delete;

    pid_t pid() const;

    // 0 once sent; -1 with errno otherwise: ESRCH once the process ended,
    // and the error of pidfd_open (ENOSYS where the system has none) when
    // the process could not be held, which sends nothing.
    int signal(int sig) const;

    // The monitor's program as installed.
    static std::string installed_program();

private:
    std::unique_ptr<kavex::dc::held_process_t> held_;
};

} // namespace pel
