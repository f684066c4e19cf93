#pragma once
// Counters of one scan: files taken from the queue, files queued, files
// whose request the daemon answered, and bytes scanned without a transport
// error.
#include <atomic>
#include <cstdint>

class kavexd_scanner_stats_t {
public:
    kavexd_scanner_stats_t();

    void inc_scanned();
    void inc_total();
    void inc_answered();
    void add_size(uint64_t bytes);

    uint64_t scanned() const;
    // Files whose request the daemon answered; counted on its own, never
    // worked out from the others, so that it cannot wrap.
    uint64_t answered() const;
    uint64_t total_scan_size() const;
    // scanned / total, or 0 while nothing is queued.
    double progress() const;

private:
    std::atomic<uint64_t> scanned_;
    std::atomic<uint64_t> total_;
    std::atomic<uint64_t> answered_;
    std::atomic<uint64_t> size_;
};
