#include "log/early_lines.h"

#include "log/logger.h"

namespace pel {

early_lines_t::early_lines_t(kavex::log::logger_t& logger) : logger_(logger) {}

void early_lines_t::log(unsigned long priority, const std::string& text) {
    // Emitted under the lock: a line is either kept before the configured
    // sink is connected, or emitted after, never both.
    std::lock_guard<std::mutex> lock(mutex_);
    logger_.signal(priority, text);
    if (connected_)
        return;
    // The lines kept are those said first, without a gap.
    if (dropped_ == 0 && kept_.size() < max_lines && text.size() <= max_bytes - kept_bytes_) {
        kept_.emplace_back(priority, text);
        kept_bytes_ += text.size();
    } else {
        ++dropped_;
    }
}

void early_lines_t::connect(const sink_t& sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    logger_.signal.connect(sink);
    for (const auto& line : kept_)
        if (logger_.level >= line.first)
            sink(line.first, line.second);
    if (dropped_ > 0 && logger_.level >= LOG_WARNING)
        sink(LOG_WARNING, std::to_string(dropped_) + " more lines said before this log was opened were not kept");
    kept_.clear();
    kept_.shrink_to_fit();
    kept_bytes_ = 0;
    dropped_ = 0;
    connected_ = true;
}

early_lines_t& early_lines() {
    static early_lines_t lines(logger);
    return lines;
}

} // namespace pel
