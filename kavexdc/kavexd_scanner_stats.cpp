#include "kavexdc/kavexd_scanner_stats.h"

kavexd_scanner_stats_t::kavexd_scanner_stats_t() : scanned_(0), total_(0), answered_(0), size_(0) {}

// The counters change once per file on every scanning thread and on the walk:
// they are atomic, so that counting takes no lock. A file is counted in total
// before it can be taken, so scanned never passes total.

void kavexd_scanner_stats_t::inc_scanned() { ++scanned_; }

void kavexd_scanner_stats_t::inc_total() { ++total_; }

void kavexd_scanner_stats_t::inc_answered() { ++answered_; }

void kavexd_scanner_stats_t::add_size(uint64_t bytes) { size_ += bytes; }

uint64_t kavexd_scanner_stats_t::scanned() const { return scanned_.load(); }

uint64_t kavexd_scanner_stats_t::answered() const { return answered_.load(); }

uint64_t kavexd_scanner_stats_t::total_scan_size() const { return size_.load(); }

double kavexd_scanner_stats_t::progress() const {
    // Scanned first: total can only have grown since, so the figure stays at
    // most 1.
    const uint64_t scanned = scanned_.load();
    const uint64_t total = total_.load();
    return total == 0 ? 0.0 : static_cast<double>(scanned) / static_cast<double>(total);
}
