/*
 * Judges whether a peer keeps pace against three limits from server_limits_t, all measured on
 * times the owner passes in: a deadline for the whole command, a stall limit since bytes last
 * came, and a floor of bytes per stall period. The owner reports reads through moved, asks
 * falls_behind once next_look has come, and calls restart after its own waits.
 */
#include "sockets/read_pace.h"

#include <algorithm>

namespace kavex {
namespace ipc {

// The per-second floor is scaled to one stall period, and negative limits count as 0: 1000 bytes/s
// with a 250 ms stall gives 250 bytes.
read_pace_t::read_pace_t(const server_limits_t& limits, clock_type::time_point now)
    : stall_(std::max(limits.read_stall_ms, 0)),
      timeout_(std::max(limits.read_timeout_ms, 0)),
      floor_bytes_(limits.read_floor_bytes_per_s * static_cast<std::size_t>(std::max(limits.read_stall_ms, 0)) / 1000),
      period_bytes_(0) {
    restart(now);
}

void read_pace_t::restart(clock_type::time_point now) {
    deadline_ = timeout_.count() > 0 ? now + timeout_ : clock_type::time_point::max();
    last_moved_ = now;
    period_end_ = stall_.count() > 0 ? now + stall_ : clock_type::time_point::max();
    period_bytes_ = 0;
}

void read_pace_t::moved(std::size_t bytes, clock_type::time_point now) {
    if (bytes == 0)
        return;
    last_moved_ = now;
    period_bytes_ += bytes;
}

std::string read_pace_t::falls_behind(clock_type::time_point now) {
    if (now >= deadline_)
        return "not whole within " + std::to_string(timeout_.count()) + " ms";
    // A stall of 0 leaves period_end_ at max(), so only the deadline can end the read.
    if (stall_.count() > 0 && now - last_moved_ >= stall_)
        return "nothing for " + std::to_string(stall_.count()) + " ms";
    if (now >= period_end_) {
        if (period_bytes_ < floor_bytes_)
            return std::to_string(period_bytes_) + " bytes in " + std::to_string(stall_.count()) + " ms, fewer than " +
                   std::to_string(floor_bytes_);
        period_end_ = now + stall_;
        period_bytes_ = 0;
    }
    return std::string();
}

read_pace_t::clock_type::time_point read_pace_t::next_look() const {
    clock_type::time_point next = std::min(deadline_, period_end_);
    if (stall_.count() > 0)
        next = std::min(next, last_moved_ + stall_);
    return next;
}

} // namespace ipc
} // namespace kavex
