#pragma once
// Counters of the current scan: files taken from the queue, files queued,
// files taken whose request got no answer from the daemon, and bytes scanned
// without a transport error.
#include <atomic>
#include <cstdint>
#include <mutex>

class kavexd_scanner_stats_t {
public:
    kavexd_scanner_stats_t();

    void inc_scanned();
    void inc_total();
    void inc_unanswered();
    void add_size(uint64_t bytes);
    void reset();

    uint64_t scanned() const;
    // Files taken whose request the daemon answered: scanned() less those
    // that got no answer (it could not be reached, or broke off).
    uint64_t answered() const;
    uint64_t total_scan_size() const;
    // scanned / total, or 0 while nothing is queued.
    double progress() const;

private:
    // Keeps a reset and a reading of the progress apart.
    mutable std::mutex mutex_;
    std::atomic<uint64_t> scanned_;
    std::atomic<uint64_t> total_;
    std::atomic<uint64_t> unanswered_;
    std::atomic<uint64_t> size_;
};
