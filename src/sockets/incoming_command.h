#pragma once
// One peer's connection while its command is read: what came of it, how
// fast, and whether it is whole. Read without waiting, by the one thread that
// reads every connection of the command server (ipc_server.h); what goes
// wrong with a peer is logged here.
#include <string>

#include "sockets/command_buffer.h"
#include "sockets/read_pace.h"
#include "sockets/server_limits.h"

namespace kavex {
namespace ipc {

class incoming_command_t {
public:
    typedef read_pace_t::clock_type clock_type;

    enum class state_t {
        // More is to come.
        reading,
        // Holds as much as a command may before it is let grow past
        // small_command_bytes (let_grow).
        full,
        // text() holds the whole command.
        whole,
        // Given up on, and said in the log: the connection is to be closed.
        dropped,
    };

    // Takes over the connected descriptor `fd`, accepted at `now`.
    incoming_command_t(int fd, const server_limits_t& limits, clock_type::time_point now);
    // Closes the descriptor unless it was released.
    ~incoming_command_t();
    incoming_command_t(const incoming_command_t&) = delete;
    incoming_command_t& operator=(const incoming_command_t&) = delete;

    int fd() const { return fd_; }

    // Takes what the peer has sent so far.
    state_t read(clock_type::time_point now);
    // At the time next_look() named, or later: takes what came, then judges
    // the peer's pace.
    state_t look(clock_type::time_point now);
    clock_type::time_point next_look() const { return pace_.next_look(); }

    // From `now` on, the command may grow to max_command_bytes. After a wait
    // for that (`waited`), the peer's pace counts from now: the wait was not
    // its doing.
    void let_grow(clock_type::time_point now, bool waited);
    bool large() const { return large_; }

    std::string text() const { return command_.text(); }
    // The descriptor, for the handler, which closes it.
    int release();

private:
    state_t ended();

    int fd_;
    std::size_t small_;
    std::size_t cap_;
    bool large_;
    command_buffer_t command_;
    read_pace_t pace_;
};

} // namespace ipc
} // namespace kavex
