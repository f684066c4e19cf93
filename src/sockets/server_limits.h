#pragma once
// What the accepting side of a local command socket grants its peers: how
// many may be read at once, how much each may send and how slowly.
#include <cstddef>

#include "sockets/ipc_command.h"

namespace kavex {
namespace ipc {

struct server_limits_t {
    // Time a peer may send nothing while its command is not whole: a peer
    // that connects and stalls gives its connection back soon. It is also
    // the period over which the floor below is counted.
    int read_stall_ms = 5000;
    // Bytes a second a peer must send, counted over each stall period, while
    // its command is not whole: one that trickles a byte now and then keeps
    // its connection for one period, not for the deadline. A command that
    // comes whole within a period owes nothing; a second start's hand-over
    // of a megabyte, which moves as fast as a busy machine lets it, sends far
    // more. 0: no floor.
    std::size_t read_floor_bytes_per_s = 8 * 1024;
    // Time a peer has to send its whole command, however steadily it sends:
    // a megabyte at 9 KB a second. A wait for a slot to read a large command
    // (below) is not counted.
    int read_timeout_ms = 120000;
    // Largest command taken.
    std::size_t max_command_bytes = kavex::ipc::max_command_bytes;
    // Connections open at once, being read or handled; further peers wait in
    // the listen backlog. Every connection is read as its bytes come, so a
    // short command (a notice, a "show") is served beside slow peers.
    unsigned max_connections = 128;
    // A command may grow to this size on any connection; beyond it, only
    // max_large_reads connections are read at once (a second start's scan
    // hands over a megabyte at a time), and the others wait their turn
    // unread, their clocks stopped. Bounds the memory commands being read
    // hold.
    std::size_t small_command_bytes = 64 * 1024;
    unsigned max_large_reads = 16;
    // Connections past small_command_bytes at once, read or waiting for
    // their turn. A waiting one is not timed out (its wait is not its
    // doing), so without this bound peers that go past the small size could
    // hold every connection, and a notice would wait in the backlog for as
    // long as a large command may take. Below max_connections: the rest is
    // kept for commands still short, each of which comes whole or goes past
    // the small size within a few stall periods at the floor's pace. A
    // command that goes past the small size while this many are past it is
    // dropped, and said; a second start tries its scan again.
    unsigned max_large_commands = 96;
    // Pause before accepting again after a failed accept (out of descriptors).
    int accept_retry_ms = 200;
};

} // namespace ipc
} // namespace kavex
