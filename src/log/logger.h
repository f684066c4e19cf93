#pragma once
// The logging front: a level and a signal the sinks are connected to.
#include <atomic>
#include <string>

#include <boost/signals2/signal.hpp>

namespace kavex {
namespace log {

class logger_t {
public:
    typedef boost::signals2::signal<void(const unsigned long& priority, const std::string& text)> signal_t;

    explicit logger_t(unsigned long initial_level) : level(initial_level) {}

    // A line of priority P is emitted only when level >= P (syslog numbers).
    std::atomic<unsigned long> level;
    signal_t signal;
};

} // namespace log
} // namespace kavex
