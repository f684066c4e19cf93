#pragma once
#include <string>

namespace kavex {
namespace log {

// Writes "time [pid]{thread} LEVEL  : text" lines to standard output.
class cout_logger_t {
public:
    cout_logger_t() = default;
    cout_logger_t(const cout_logger_t&) = delete;
    cout_logger_t& operator=(const cout_logger_t&) = delete;

    void log(int priority, const std::string& text);
};

} // namespace log
} // namespace kavex
