#pragma once
#include <cstdio>
#include <mutex>
#include <string>

namespace kavex {
namespace log {

// Appends "time {thread} LEVEL  : text" lines to a log file, flushed per line.
class file_logger_t {
public:
    file_logger_t() = default;
    ~file_logger_t();
    file_logger_t(const file_logger_t&) = delete;
    file_logger_t& operator=(const file_logger_t&) = delete;

    // Closes the current file, then opens path for appending; throws
    // boost::system::system_error "fopen: <path>" when it cannot.
    void init(const std::string& path);
    void log(int priority, const std::string& text);

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
};

} // namespace log
} // namespace kavex
