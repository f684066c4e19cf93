#include "log/pel_log.h"

namespace pel {

// Defined together, in this order, so their construction order is fixed.
kavex::log::logger_t logger(0);
kavex::log::syslog_logger_t syslog_logger;
kavex::log::file_logger_t file_logger;
kavex::log::cout_logger_t cout_logger;

} // namespace pel
