#pragma once
#include <string>

namespace kavex {
namespace log {

// Sends "{thread} LEVEL  : text" to the system log at the configured priority.
class syslog_logger_t {
public:
    syslog_logger_t() = default;
    syslog_logger_t(const syslog_logger_t&) = delete;
    syslog_logger_t& operator=(const syslog_logger_t&) = delete;

    // ident must stay valid for the life of the process (openlog keeps it).
    void init(const char* ident, const std::string& facility, const std::string& priority);
    void log(int priority, const std::string& text);

    int facility() const { return facility_; }
    int priority() const { return priority_; }

private:
    int initialised_ = 0;
    int facility_ = 24;
    int priority_ = 4;
};

} // namespace log
} // namespace kavex
