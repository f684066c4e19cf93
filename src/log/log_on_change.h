#pragma once
// A condition that a timer meets again and again (a file that is missing, an
// agent that does not answer) is logged once, and again only when it changes
// or after it cleared and came back.
#include <mutex>
#include <string>

#include "log/pel_log.h"

namespace pel {

class log_on_change_t {
public:
    // Emits the line unless it is the one this condition emitted last.
    void log(unsigned long priority, const std::string& text);
    // The condition has cleared: its next line is emitted again.
    void clear();

private:
    std::mutex mutex_;
    bool said_ = false;
    unsigned long priority_ = 0;
    std::string text_;
};

} // namespace pel

// PEL_LOG_ON_CHANGE(bases_missing, LOG_INFO, "cannot read " << path): as
// PEL_LOG, through the condition's filter.
#define PEL_LOG_ON_CHANGE(condition, priority, stream_expr)                               \
    do {                                                                                  \
        if (::pel::log_level() >= static_cast<unsigned long>(priority)) {                 \
            std::ostringstream pel_log_stream_;                                           \
            pel_log_stream_ << stream_expr;                                               \
            (condition).log(static_cast<unsigned long>(priority), pel_log_stream_.str()); \
        }                                                                                 \
    } while (0)
