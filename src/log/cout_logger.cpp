#include "log/cout_logger.h"

#include <iostream>
#include <mutex>

#include "log/log_utils.h"

namespace kavex {
namespace log {

namespace {
std::mutex cout_mutex;
}

void cout_logger_t::log(int priority, const std::string& text) {
    // Built first and written in one piece so that lines of several threads
    // never interleave.
    const std::string line = get_line(opt_time | opt_pid | opt_level, priority, text) + "\n";
    std::lock_guard<std::mutex> lock(cout_mutex);
    std::cout << line << std::flush;
}

} // namespace log
} // namespace kavex
