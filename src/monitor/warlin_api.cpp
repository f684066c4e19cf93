#include "monitor/warlin_api.h"

#include <fcntl.h>
#include <libintl.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include "base/errno_text.h"
#include "base/kill.h"
#include "base/pel_error.h"
#include "base/pid_file.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "monitor/sp_ipc.h"
#include "monitor/warlin_conf.h"
#include "monitor/warlin_stop_rule.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Every exchange with the monitor blocks the window for at most this long.
const int timeout_ms = 500;

// A pid file holds a few digits and a line feed; more is not a pid.
const size_t max_pid_file_bytes = 64;

pel_error_t not_running() { return pel_error_t("", gettext("Warlin Guard is not running")); }

// The whole text, blanks around it aside, as a decimal number above 1 (0 and
// negative numbers name process groups, 1 is init). 0 when it is not one.
pid_t parse_pid(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return 0;
    const auto end = text.find_last_not_of(" \t\r\n") + 1;
    long value = 0;
    for (auto i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return 0;
    }
    return value > 1 ? static_cast<pid_t>(value) : 0;
}

} // namespace

class warlin_api_t::impl {
public:
    impl(const warlin_conf_t& conf, std::function<std::time_t()> now)
        : pid_file(conf.PidFile), ipc(conf.MainSocket, conf.Socket, timeout_ms), clock(std::move(now)) {}

    // A signal may only reach the process that holds the pid file's lock and
    // is named in it: an unlocked file belongs to a monitor that is gone, and
    // its number may since have been given to a stranger.
    pid_t get_pid() const {
        const std::string path = pid_file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            PEL_LOG(LOG_WARNING, pel_utils::format("cannot open pidfile: %s - %s", path.c_str(),
                                                   pel_utils::errno_text(err).c_str()));
            throw not_running();
        }
        char buf[max_pid_file_bytes + 1];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);

        const pid_t holder = pel_utils::file_lock_holder(path);
        if (holder <= 0) {
            PEL_LOG(LOG_WARNING, pel_utils::format("pidfile is unlocked already: %s", path.c_str()));
            throw not_running();
        }
        const pid_t pid = n > 0 && static_cast<size_t>(n) <= max_pid_file_bytes
                              ? parse_pid(std::string(buf, static_cast<size_t>(n)))
                              : 0;
        if (pid == 0)
            throw pel_error_t("", "pidfile holds no usable pid: " + path);
        if (pid != holder)
            throw pel_error_t(
                "", pel_utils::format("pidfile names %d, but its lock is held by %d: %s", pid, holder, path.c_str()));
        return pid;
    }

    void stop() const {
        // One rule for the whole program: the stop button may sit in windows
        // that each hold a copy of the handle.
        static warlin_stop_rule_t rule;
        const pid_t pid = get_pid();
        const std::time_t now = time_now();
        const int signal = rule.signal_for(pid, now);
        PEL_LOG(LOG_DEBUG, "cur_pid:" << pid << " last_pid:" << rule.last_pid() << " cur_time:" << now
                                      << " last_time:" << rule.last_time());
        if (signal == SIGKILL) {
            PEL_LOG(LOG_WARNING, "send SIGKILL to warlin");
            pel_utils::kill(pid, SIGKILL);
            return;
        }
        if (pel_utils::kill(pid, SIGINT) != 0) {
            const int err = errno;
            throw pel_error_t("", gettext("cannot send SIGINT to:") + std::to_string(pid), err);
        }
        rule.interrupted(pid, time_now());
    }

    void restart() const {
        const pid_t pid = get_pid();
        if (pel_utils::kill(pid, SIGHUP) != 0) {
            const int err = errno;
            throw pel_error_t("", gettext("cannot send SIGHUP to:") + std::to_string(pid), err);
        }
    }

    std::time_t time_now() const { return clock ? clock() : std::time(nullptr); }

    const std::string& pid_file;
    kavex::ipc::sp_ipc_t ipc;
    const std::function<std::time_t()> clock;
};

namespace {

// Runs one operation of an enabled handle; a failure is logged and gives the
// neutral value.
template <class Result, class Operation>
Result guarded(bool enabled, Result neutral, Operation operation) {
    if (!enabled)
        return neutral;
    try {
        return operation();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    return neutral;
}

template <class Operation>
void guarded(bool enabled, Operation operation) {
    guarded(enabled, 0, [&operation]() {
        operation();
        return 0;
    });
}

} // namespace

warlin_api_t::warlin_api_t(const warlin_conf_t& conf, std::function<std::time_t()> now)
    : impl_(new impl(conf, std::move(now))) {}

warlin_api_t::status_t warlin_api_t::get_status() const {
    return guarded(enabled(), main_not_running, [this]() { return static_cast<status_t>(impl_->ipc.status()); });
}

std::string warlin_api_t::get_status_str() const {
    switch (get_status()) {
    case main_not_running:
        return gettext(" main process is not running");
    case user_stopped:
        return gettext(" user process is stopped");
    case user_running:
        return gettext(" user process is running");
    }
    return gettext("invalid status");
}

warlin_api_t::statistics_t warlin_api_t::get_statistics() const {
    return guarded(enabled(), statistics_t(), [this]() {
        const kavex::ipc::sp_ipc_t::counters_t counters = impl_->ipc.stats();
        statistics_t result;
        for (const auto& entry : counters) {
            const int key = static_cast<int>(entry.first);
            if (key >= 0 && key < static_cast<int>(result.counters.size()))
                result.counters[static_cast<size_t>(key)] = static_cast<std::uint32_t>(entry.second);
        }
        return result;
    });
}

void warlin_api_t::clear_stats() const {
    guarded(enabled(), [this]() { impl_->ipc.clear_stats(); });
}

void warlin_api_t::exclude(const std::string& path) const {
    guarded(enabled(), [this, &path]() { impl_->ipc.exclude(path); });
}

int warlin_api_t::get_pid() const {
    return guarded(enabled(), -1, [this]() { return static_cast<int>(impl_->get_pid()); });
}

void warlin_api_t::start() const {
    guarded(enabled(), [this]() { impl_->ipc.create_task(values::user()); });
}

void warlin_api_t::stop() const {
    guarded(enabled(), [this]() { impl_->stop(); });
}

void warlin_api_t::restart() const {
    guarded(enabled(), [this]() { impl_->restart(); });
}

} // namespace pel
