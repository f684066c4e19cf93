#pragma once
// The program's global logger and its sinks.
#include <syslog.h>  // the priority names: LOG_ERR, LOG_WARNING, LOG_INFO, LOG_DEBUG

#include <sstream>

#include "log/cout_logger.h"
#include "log/file_logger.h"
#include "log/logger.h"
#include "log/syslog_logger.h"

namespace pel {

extern kavex::log::logger_t logger;
extern kavex::log::syslog_logger_t syslog_logger;
extern kavex::log::file_logger_t file_logger;
extern kavex::log::cout_logger_t cout_logger;

} // namespace pel

// PEL_LOG(LOG_WARNING, "cannot open " << path): the text is built only when the
// logger's level lets a line of that priority through.
#define PEL_LOG(priority, stream_expr)                                          \
    do {                                                                        \
        if (::pel::logger.level >= static_cast<unsigned long>(priority)) {      \
            std::ostringstream pel_log_stream_;                                 \
            pel_log_stream_ << stream_expr;                                     \
            ::pel::logger.signal(static_cast<unsigned long>(priority), pel_log_stream_.str()); \
        }                                                                       \
    } while (0)
