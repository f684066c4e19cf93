/*
 * Records every (priority, text) pair that pel::logger's signal emits while an instance lives. The
 * constructor sets the logger's level, and the destructor disconnects before restoring the saved
 * level. A mutex lets the callback and readers run on different threads. lines() returns a copy
 * taken under the lock, and has() searches that copy.
 */
#pragma once
// Collects what the program logs through pel::logger while it lives.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/logger.h"
#include "log/pel_log.h"

namespace kavex_test {

class log_capture {
public:
    explicit log_capture(unsigned long level = 7) : saved_level_(pel::logger.level) {
        pel::logger.level = level;
        conn_ = pel::logger.signal.connect([this](const unsigned long& priority, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(priority, text);
        });
    }
    ~log_capture() {
        conn_.disconnect();
        pel::logger.level = saved_level_;
    }

    std::vector<std::pair<unsigned long, std::string>> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    bool has(unsigned long priority, const std::string& text) const {
        for (const auto& l : lines())
            if (l.first == priority && l.second == text)
                return true;
        return false;
    }

private:
    unsigned long saved_level_;
    boost::signals2::connection conn_;
    mutable std::mutex mutex_;
    std::vector<std::pair<unsigned long, std::string>> lines_;
};

} // namespace kavex_test
