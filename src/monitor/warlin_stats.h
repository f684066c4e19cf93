#pragma once
// Keys of the on-access monitor's counters, as it numbers them on the wire.
namespace warlin {
namespace stats {

// A fixed underlying type: a reply may carry keys this program does not know,
// and each must still be a valid value of the type.
enum count_t : int {
    files_scanned = 0,
    infected = 1,
    malicious = 2,
    cured = 3,
    errors = 4,
    suspicious = 5,
    moved = 6,
    deleted = 7,
};

} // namespace stats
} // namespace warlin
