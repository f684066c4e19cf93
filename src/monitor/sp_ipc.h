#pragma once
// Client of the on-access monitor's two sockets: the main process's and the
// socket of this user's monitoring task.
#include <cstddef>
#include <map>
#include <streambuf>
#include <string>

#include "monitor/warlin_stats.h"

namespace kavex {
namespace ipc {

class sp_ipc_t {
public:
    enum sp_status { not_running = 0, main_only = 1, running = 2 };
    typedef std::map<warlin::stats::count_t, unsigned long> counters_t;

    // Both addresses "local:" and a path; timeout_ms bounds every exchange.
    sp_ipc_t(const std::string& main_address, const std::string& task_address, int timeout_ms);

    // 2 when the task socket answers "ok", else 1 when the main socket does,
    // else 0. Never throws a standard exception.
    sp_status status() const;
    counters_t stats() const;
    void clear_stats() const;
    void exclude(const std::string& path) const;
    void create_task(const std::string& username) const;

private:
    std::string ask_word(const std::string& address) const;

    std::string main_address_;
    std::string task_address_;
    int timeout_ms_;
};

// Reads the monitor's counter reply (a text archive of the counter map),
// taking at most `cap` bytes. Throws archive_error_t on malformed input.
sp_ipc_t::counters_t read_counters(std::streambuf& in, std::size_t cap);

} // namespace ipc
} // namespace kavex
