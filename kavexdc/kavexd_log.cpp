/*
 * Writes timestamped lines to standard error through one process-wide logger. Lines below the
 * atomic verbosity are dropped, and a shared mutex keeps lines from different threads from
 * interleaving.
 */
#include "kavexdc/kavexd_log.h"

#include <unistd.h>

#include <iostream>
#include <mutex>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

} // namespace

// Starts at debug, the lowest level, so every message passes until verbosity is raised.
log_t::log_t() : verbosity_(debug) {}

const char* log_t::level_name(int level) {
    switch (level) {
    case debug:
        return "Debug";
    case info:
        return "Info";
    case notice:
        return "Notice";
    case warning:
        return "Warning";
    case error:
        return "Error";
    default:
        return "?";
    }
}

void log_t::log(verbosity_t level, const std::string& text) {
    if (static_cast<int>(level) < verbosity_.load())
        return;
    try {
        std::ostringstream line;
        // The whole line is formatted before locking, so the mutex covers only the write.
        line << boost::posix_time::to_simple_string(boost::posix_time::second_clock::local_time()) << " [" << ::getpid()
             << "] " << level_name(level) << ": " << text << '\n';
        std::lock_guard<std::mutex> lock(log_mutex());
        std::cerr << line.str() << std::flush;
    } catch (...) {
        // A logger that cannot write must not take the caller down with it.
    }
}

log_t::verbosity_t log_t::verbosity() const { return static_cast<verbosity_t>(verbosity_.load()); }

void log_t::verbosity(verbosity_t v) { verbosity_.store(v); }

// Created on first call and shared by every caller.
log_t& current_logger() {
    static log_t instance;
    return instance;
}
