/*
 * Keeps one log file open under a mutex. init closes any earlier file before it opens the new one,
 * and log writes nothing until an init has succeeded.
 */
#include "log/file_logger.h"

#include <cerrno>

#include <boost/system/system_error.hpp>

#include "log/log_utils.h"

namespace kavex {
namespace log {

file_logger_t::~file_logger_t() {
    if (file_)
        fclose(file_);
}

void file_logger_t::init(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    // The "e" mode sets close-on-exec (a glibc extension). When the open fails, file_ stays null,
    // so later lines are dropped without error until an init succeeds.
    file_ = fopen(path.c_str(), "ae");
    if (!file_)
        throw boost::system::system_error(errno, boost::system::generic_category(), "fopen: " + path);
}

void file_logger_t::log(int priority, const std::string& text) {
    const std::string line = get_line(opt_time | opt_level, priority, text);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_)
        return;
    fprintf(file_, "%s\n", line.c_str());
    fflush(file_);
}

} // namespace log
} // namespace kavex
