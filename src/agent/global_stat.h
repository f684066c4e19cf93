#pragma once
// The counters of the scans and threats of one source (the on-demand scanner
// or the on-access monitor) as they are reported to the central server.
#include <cstddef>
#include <cstdint>

namespace pel {

class global_stat_t {
public:
    enum counter_t {
        cured = 0,
        errors = 1,
        scanned = 2,
        infected = 3,
        malicious = 4,
        suspicious = 5,
        moved = 6,
        deleted = 7,
        scan_time_ms = 8,
        scanned_size_low = 9,
        scanned_size_high = 10,
        size = 11
    };

    global_stat_t();

    std::uint64_t& operator[](std::size_t index);
    const std::uint64_t& operator[](std::size_t index) const;

    void clear();
    global_stat_t& operator+=(const global_stat_t& other);
    // Counter by counter, stopping at zero: a counter never wraps.
    global_stat_t& operator-=(const global_stat_t& other);
    bool operator==(const global_stat_t& other) const;
    bool operator!=(const global_stat_t& other) const;

private:
    std::uint64_t counters_[size];
};

} // namespace pel
