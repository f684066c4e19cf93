#pragma once
// The daemon client's own small logger: standard error, one line per message.
#include <atomic>
#include <string>

class log_t {
public:
    enum verbosity_t { debug = 0, info = 1, notice = 2, warning = 3, error = 4 };

    log_t();
    log_t(const log_t&) = delete;
    log_t& operator=(const log_t&) = delete;

    // Writes "<local time> [<pid>] <Level>: <text>" when the verbosity is at
    // most the level. Never throws.
    void log(verbosity_t level, const std::string& text);

    verbosity_t verbosity() const;
    void verbosity(verbosity_t v);

    static const char* level_name(int level);

private:
    // Read by every scanning thread while the scanner's constructor may set it.
    std::atomic<int> verbosity_;
};

log_t& current_logger();
