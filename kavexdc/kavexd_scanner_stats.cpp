#include "kavexdc/kavexd_scanner_stats.h"

kavexd_scanner_stats_t::kavexd_scanner_stats_t() : scanned_(0), total_(0), size_(0) {}

void kavexd_scanner_stats_t::inc_scanned() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++scanned_;
}

void kavexd_scanner_stats_t::inc_total() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++total_;
}

void kavexd_scanner_stats_t::add_size(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_ += bytes;
}

void kavexd_scanner_stats_t::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    scanned_ = 0;
    total_ = 0;
    size_ = 0;
}

uint64_t kavexd_scanner_stats_t::scanned() const {
    return scanned_.load();
}

uint64_t kavexd_scanner_stats_t::total_scan_size() const {
    return size_.load();
}

double kavexd_scanner_stats_t::progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t total = total_.load();
    return total == 0 ? 0.0 : static_cast<double>(scanned_.load()) / static_cast<double>(total);
}
