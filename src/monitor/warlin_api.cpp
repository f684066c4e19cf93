/*
 * Wraps the monitor for the window. Status, statistics, exclusions and task creation go through
 * the socket client, while stop and restart signal the process found through the pid file. Every
 * public call runs inside guarded or signalled, so a disabled handle does nothing and a standard
 * exception is logged instead of thrown. guarded then gives a neutral value, while signalled fills
 * signalled_t with whether the signal was sent, whether the monitor was not running, and the
 * reason. A clock given at construction replaces time() for the stop rule.
 */
#include "monitor/warlin_api.h"

#include <libintl.h>
#include <signal.h>
#include <syslog.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "base/pel_error.h"
#include "base/values.h"
#include "monitor/sp_ipc.h"
#include "monitor/warlin_conf.h"
#include "monitor/warlin_not_running.h"
#include "monitor/warlin_process.h"
#include "monitor/warlin_stop_rule.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Every exchange with the monitor blocks the window for at most this long.
const int timeout_ms = 500;

} // namespace

class warlin_api_t::impl {
public:
    impl(const warlin_conf_t& conf, std::function<std::time_t()> now)
        : pid_file(conf.PidFile), ipc(conf.MainSocket, conf.Socket, timeout_ms), clock(std::move(now)) {}

    // Signals go only to the monitor: whatever the settings name as its pid
    // file, no other process is reached.
    pid_t get_pid() const { return warlin_process_t(pid_file, warlin_process_t::installed_program()).pid(); }

    void stop() const {
        // One rule for the whole program: the stop button may sit in windows
        // that each hold a copy of the handle.
        static warlin_stop_rule_t rule;
        const warlin_process_t process(pid_file, warlin_process_t::installed_program());
        const pid_t pid = process.pid();
        const std::time_t now = time_now();
        // The rule sees the current pid and time. When it answers SIGKILL, the kill is sent and
        // nothing is recorded; otherwise a SIGINT is sent.
        const int signal = rule.signal_for(pid, now);
        PEL_LOG(LOG_DEBUG, "cur_pid:" << pid << " last_pid:" << rule.last_pid() << " cur_time:" << now
                                      << " last_time:" << rule.last_time());
        if (signal == SIGKILL) {
            PEL_LOG(LOG_WARNING, "send SIGKILL to warlin");
            if (process.signal(SIGKILL) != 0) {
                // errno is saved at once, before gettext and the string building can change it.
                const int err = errno;
                throw pel_error_t("", gettext("cannot send SIGKILL to:") + std::to_string(pid), err);
            }
            return;
        }
        if (process.signal(SIGINT) != 0) {
            const int err = errno;
            throw pel_error_t("", gettext("cannot send SIGINT to:") + std::to_string(pid), err);
        }
        // Recorded only after SIGINT was sent, so a failed send leaves the rule's last pid and
        // time as they were.
        rule.interrupted(pid, time_now());
    }

    void restart() const {
        const warlin_process_t process(pid_file, warlin_process_t::installed_program());
        if (process.signal(SIGHUP) != 0) {
            const int err = errno;
            throw pel_error_t("", gettext("cannot send SIGHUP to:") + std::to_string(process.pid()), err);
        }
    }

    // Falls back to time() when the handle was built with an empty clock.
    std::time_t time_now() const { return clock ? clock() : std::time(nullptr); }

    // Refers into the settings passed to the constructor, so those settings must outlive the
    // handle.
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
        // Only exceptions derived from std::exception are caught here; any other kind reaches the
        // caller.
        PEL_LOG(LOG_WARNING, e.what());
    }
    return neutral;
}

// Sends one signal of an enabled handle; a failure is logged and said.
template <class Operation>
warlin_api_t::signalled_t signalled(bool enabled, Operation operation) {
    warlin_api_t::signalled_t result;
    if (!enabled)
        return result;
    try {
        operation();
        result.sent = true;
    } catch (const warlin_not_running_t& e) {
        PEL_LOG(LOG_WARNING, e.what());
        result.not_running = true;
        result.reason = e.what();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        result.reason = e.what();
    }
    return result;
}

// Wraps a void operation in a lambda that returns 0, so the value-returning guarded does the work;
// the 0 is discarded.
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
    // The client's 0, 1 or 2 is cast straight to status_t. A disabled handle or a failure gives
    // main_not_running.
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
    // Reached only for a status value outside the three cases.
    return gettext("invalid status");
}

warlin_api_t::statistics_t warlin_api_t::get_statistics() const {
    return guarded(enabled(), statistics_t(), [this]() {
        const kavex::ipc::sp_ipc_t::counters_t counters = impl_->ipc.stats();
        statistics_t result;
        for (const auto& entry : counters) {
            const int key = static_cast<int>(entry.first);
            // Keys outside the fixed counter array are skipped. Values are narrowed to 32 bits, so
            // a count above 4294967295 keeps only its low 32 bits.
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
    // -1 when the handle is disabled or the pid cannot be read.
    return guarded(enabled(), -1, [this]() { return static_cast<int>(impl_->get_pid()); });
}

void warlin_api_t::start() const {
    guarded(enabled(), [this]() { impl_->ipc.create_task(values::user()); });
}

warlin_api_t::signalled_t warlin_api_t::stop() const {
    return signalled(enabled(), [this]() { impl_->stop(); });
}

warlin_api_t::signalled_t warlin_api_t::restart() const {
    return signalled(enabled(), [this]() { impl_->restart(); });
}

} // namespace pel
