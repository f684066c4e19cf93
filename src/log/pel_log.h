#pragma once
// src/log: logging: the global logger and its sinks.
// Uses only the libraries outside src/.
//
// The program's global logger and its sinks.
#include <syslog.h> // the priority names: LOG_ERR, LOG_WARNING, LOG_INFO, LOG_DEBUG

#include <sstream>
#include <string>

#include "log/cout_logger.h"
#include "log/file_logger.h"
#include "log/syslog_logger.h"

namespace kavex {
namespace log {
class logger_t;
} // namespace log
} // namespace kavex

namespace pel {

// Only declared here: a file that just writes lines then compiles none of the
// signal's machinery, which costs seconds of build time in every file that
// logs. Include "log/logger.h" to change the level or connect a sink.
extern kavex::log::logger_t logger;
extern kavex::log::syslog_logger_t syslog_logger;
extern kavex::log::file_logger_t file_logger;
extern kavex::log::cout_logger_t cout_logger;

// The logger's level, and one line handed to its sinks: what PEL_LOG uses.
unsigned long log_level();
void log_line(unsigned long priority, const std::string& text);

} // namespace pel

// PEL_LOG(LOG_WARNING, "cannot open " << path): the text is built only when the
// logger's level lets a line of that priority through.
#define PEL_LOG(priority, stream_expr)                                                    \
    do {                                                                                  \
        if (::pel::log_level() >= static_cast<unsigned long>(priority)) {                 \
            std::ostringstream pel_log_stream_;                                           \
            pel_log_stream_ << stream_expr;                                               \
            ::pel::log_line(static_cast<unsigned long>(priority), pel_log_stream_.str()); \
        }                                                                                 \
    } while (0)
