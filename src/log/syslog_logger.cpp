#include "log/syslog_logger.h"

#include <syslog.h>

#include "log/log_utils.h"

namespace kavex {
namespace log {

void syslog_logger_t::init(const char* ident, const std::string& facility, const std::string& priority) {
    facility_ = get_facility(facility);
    priority_ = get_level(priority);
    openlog(ident, LOG_PID, facility_);
    initialised_ = 1;
}

void syslog_logger_t::log(int priority, const std::string& text) {
    if (!initialised_)
        return;
    // The line's own priority only names the level in the text; every line
    // goes out at the configured priority.
    syslog(priority_, "%s", get_line(opt_level, priority, text).c_str());
}

} // namespace log
} // namespace kavex
