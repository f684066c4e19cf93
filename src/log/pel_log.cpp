#include "log/pel_log.h"

#include "log/logger.h"

namespace pel {

// Defined together, in this order, so their construction order is fixed.
kavex::log::logger_t logger(0);
kavex::log::syslog_logger_t syslog_logger;
kavex::log::file_logger_t file_logger;
kavex::log::cout_logger_t cout_logger;

unsigned long log_level() { return logger.level; }

void log_line(unsigned long priority, const std::string& text) { logger.signal(priority, text); }

} // namespace pel
