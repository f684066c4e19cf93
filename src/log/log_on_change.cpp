/*
 * Remembers the last priority and text emitted for one condition under a mutex, and skips an
 * identical repeat until clear resets it.
 */
#include "log/log_on_change.h"

namespace pel {

void log_on_change_t::log(unsigned long priority, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (said_ && priority == priority_ && text == text_)
            return;
        said_ = true;
        priority_ = priority;
        text_ = text;
    }
    // Emitted after the lock is released, so a slow sink does not hold up other callers of this
    // condition.
    log_line(priority, text);
}

void log_on_change_t::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    said_ = false;
}

} // namespace pel
