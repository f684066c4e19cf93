#pragma once
// The accepting side of a local command socket. Each accepted connection is
// checked (only this user and root may talk to the program), and one command
// is read from it within the limits of server_limits_t, by one thread that
// reads every connection as its bytes come: a peer that sends slowly holds
// nothing the others wait for. The handler gets each whole command's archive
// text as a stream, on a thread of its own. The connection closes when the
// handler returns; nothing is written back.
#include <iosfwd>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "sockets/server_limits.h"

namespace kavex {
namespace ipc {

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
    // accepts and reads on a thread of its own until disable().
    void listen(const handler_t& handler, int mode);
    // Stops accepting and reading and joins that thread. Commands being read
    // are dropped; handlers already running finish.
    void disable();

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace ipc
} // namespace kavex
