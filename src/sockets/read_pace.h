#pragma once
// Whether a peer whose command is not whole yet still moves fast enough to
// keep its connection: a byte within every stall limit, the floor's bytes
// within every stall period, the whole command before the deadline. No clock
// of its own: the owner says when.
#include <chrono>
#include <cstddef>
#include <string>

#include "sockets/server_limits.h"

namespace kavex {
namespace ipc {

class read_pace_t {
public:
    typedef std::chrono::steady_clock clock_type;

    read_pace_t(const server_limits_t& limits, clock_type::time_point now);

    // `bytes` came at `now`.
    void moved(std::size_t bytes, clock_type::time_point now);
    // Counts from `now` again, as for a peer that just came: after a wait that
    // was the server's, not the peer's.
    void restart(clock_type::time_point now);
    // "" while the peer keeps up at `now`; otherwise what it fell short of.
    // A stall period that brought its floor ends here, and the next begins.
    std::string falls_behind(clock_type::time_point now);
    // When falls_behind must next be asked; max() when never.
    clock_type::time_point next_look() const;

private:
    std::chrono::milliseconds stall_;
    std::chrono::milliseconds timeout_;
    std::size_t floor_bytes_;
    clock_type::time_point deadline_;
    clock_type::time_point last_moved_;
    clock_type::time_point period_end_;
    std::size_t period_bytes_;
};

} // namespace ipc
} // namespace kavex
