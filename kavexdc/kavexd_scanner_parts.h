#pragma once
// What the files of the path scanner share with each other and with nobody
// else.
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_scanner.h"

namespace kavexd_scanner_parts {

inline void debug(const std::string& text) {
    log_t& log = current_logger();
    if (log.verbosity() <= log_t::debug)
        log.log(log_t::debug, text);
}

inline boost::posix_time::ptime now() { return boost::posix_time::microsec_clock::universal_time(); }

} // namespace kavexd_scanner_parts

// Lets handlers posted to the caller's io_service find out, safely, whether
// the scanner still exists when they run.
struct kavexd_scanner_t::lifetime_t {
    std::mutex mutex;
    bool alive = true;
};
