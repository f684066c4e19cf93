#pragma once
// The accepting side of a local command socket. Each accepted connection is
// checked (only this user and root may talk to the program), one command is
// read from it within a stall limit, a deadline and a byte cap on a thread of
// its own, and the handler gets the command's archive text as a stream. The
// connection closes when the handler returns; nothing is written back.
#include <cstddef>
#include <iosfwd>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "sockets/ipc_command.h"

namespace kavex {
namespace ipc {

struct server_limits_t {
    // Time a peer may send nothing while its command is not whole: a peer
    // that connects and stalls gives its slot back soon.
    int read_stall_ms = 5000;
    // Time a peer has to send its whole command, however steadily it sends:
    // a megabyte at 9 KB a second. Far longer than the stall: on a machine
    // busy enough, a command of a megabyte takes many seconds to be written
    // and read, and must not be cut off while it moves.
    int read_timeout_ms = 120000;
    // Largest command taken.
    std::size_t max_command_bytes = kavex::ipc::max_command_bytes;
    // Connections handled at once; further peers wait in the listen backlog.
    unsigned max_connections = 16;
    // Pause before accepting again after a failed accept (out of descriptors).
    int accept_retry_ms = 200;
};

class server_t {
public:
    typedef boost::function<void(boost::shared_ptr<std::iostream>)> handler_t;

    // Binds a socket at the path of the address ("local:" and a path), which
    // must not exist yet. The socket file is created readable and writable by
    // the owner only. Throws std::runtime_error for an address without
    // "local:" and boost::system::system_error when the socket cannot be made.
    explicit server_t(const std::string& address, const server_limits_t& limits = server_limits_t());
    // Stops accepting, cuts short the commands being read and waits for the
    // handlers already running (unless called from one of them).
    ~server_t();
    server_t(const server_t&) = delete;
    server_t& operator=(const server_t&) = delete;

    // Starts listening (backlog 128), gives the socket file `mode` and
    // accepts on an I/O thread of its own until disable().
    void listen(const handler_t& handler, int mode);
    // Stops accepting and joins the I/O thread. Commands being read are
    // dropped; handlers already running finish.
    void disable();

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace ipc
} // namespace kavex
