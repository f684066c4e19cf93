#pragma once
// src/monitor: the on-access monitor's client and configuration.
// Uses log, base, desktop, conf, sockets and journal; nothing above.
//
// The program's handle on the on-access monitor daemon ("Warlin Guard"): its
// state and statistics through the monitor's sockets, start through its main
// process, stop and reload by signals to the monitor's process that holds its
// pid file (warlin_process_t): no other process, whatever the file names.
// No operation throws: a failure is logged and gives a neutral value; a
// signal that could not be sent says why, for the caller to tell.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "monitor/api.h"

namespace pel {

class warlin_conf_t;

class warlin_api_t : public api_t {
public:
    enum status_t {
        main_not_running = 0, // or cannot be reached
        user_stopped = 1,     // the main process answers, this user's process does not
        user_running = 2,
    };

    // What came of a signal to the monitor's process.
    struct signalled_t {
        bool sent = false;
        // No monitor's process holds the pid file: there was nobody to
        // signal.
        bool not_running = false;
        // Why nothing was sent, translated; empty once sent.
        std::string reason;
    };

    struct statistics_t {
        // Counter i is the monitor's entry with key i: files scanned, infected,
        // malicious, cured, errors, suspicious, moved, deleted.
        std::array<std::uint32_t, 8> counters{};
    };

    // Takes the socket addresses now and reads the pid file's path from conf
    // at every use; conf must outlive every copy of this object. `now` is the
    // clock a stop's escalation is measured by (the wall clock when empty).
    explicit warlin_api_t(const warlin_conf_t& conf, std::function<std::time_t()> now = {});

    status_t get_status() const;
    std::string get_status_str() const;
    statistics_t get_statistics() const;
    void clear_stats() const;
    void exclude(const std::string& path) const;
    // The monitor's process holding the pid file, or -1.
    int get_pid() const;
    // Asks the main process to start monitoring for this user.
    void start() const;
    // SIGINT; SIGKILL once the same process outlived a SIGINT by more than 3 s.
    signalled_t stop() const;
    // SIGHUP: the monitor reads its configuration again.
    signalled_t restart() const;

private:
    class impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
