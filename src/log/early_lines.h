#pragma once
// Lines said before start-up connects the configured log, the file or the
// system log. The settings are read first, since they say where the log goes;
// what they report about their own values then reaches only the terminal, so
// it is kept and handed to the configured log once that is connected.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/pel_log.h"

namespace pel {

class early_lines_t {
public:
    typedef std::function<void(unsigned long priority, const std::string& text)> sink_t;

    // At most this many lines, and this many bytes of them, are kept: a
    // process that never connects a configured sink (a tool, a test) must
    // not keep all it says. Start-up says far less.
    static constexpr size_t max_lines = 1000;
    static constexpr size_t max_bytes = 256 * 1024;

    explicit early_lines_t(kavex::log::logger_t& logger);
    early_lines_t(const early_lines_t&) = delete;
    early_lines_t& operator=(const early_lines_t&) = delete;

    // Emits the line on the logger (the sinks connected now, the terminal,
    // write it at once) and keeps it while no configured sink is connected
    // and the bounds leave room; from the first line past them on, lines are
    // only counted.
    void log(unsigned long priority, const std::string& text);
    // Connects the configured sink to the logger and hands it the kept lines
    // that the logger's level, now the configured one, lets through: each
    // line reaches it once, and the terminal does not see it again. Lines
    // that were not kept are told by their number, in a warning after the
    // others. Nothing is kept from then on.
    void connect(const sink_t& sink);

private:
    kavex::log::logger_t& logger_;
    std::mutex mutex_;
    bool connected_ = false;
    std::vector<std::pair<unsigned long, std::string>> kept_;
    size_t kept_bytes_ = 0;
    size_t dropped_ = 0;
};

// The program's record, on pel::logger.
early_lines_t& early_lines();

} // namespace pel

// PEL_LOG_EARLY(LOG_WARNING, path << ": bad value"): as PEL_LOG, and kept for
// the configured log when it is said before that log exists.
#define PEL_LOG_EARLY(priority, stream_expr)                                                       \
    do {                                                                                           \
        if (::pel::log_level() >= static_cast<unsigned long>(priority)) {                          \
            std::ostringstream pel_log_stream_;                                                    \
            pel_log_stream_ << stream_expr;                                                        \
            ::pel::early_lines().log(static_cast<unsigned long>(priority), pel_log_stream_.str()); \
        }                                                                                          \
    } while (0)
