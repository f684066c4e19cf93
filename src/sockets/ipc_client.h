#pragma once
// Client of a local command socket: one connection per exchange.
#include <iosfwd>
#include <string>

#include <boost/shared_ptr.hpp>

namespace kavex {
namespace ipc {

class client_t {
public:
    // Throws std::runtime_error for an address without "local:" and
    // boost::system::system_error ("cannot connect to" and the path) when no
    // file exists at the path.
    explicit client_t(const std::string& address);
    client_t(const client_t&) = delete;
    client_t& operator=(const client_t&) = delete;

    // A new connection whose whole exchange (connect, request, reply) is
    // bounded by timeout_ms (0: no limit). A connection that cannot be made
    // does not throw here: the stream is returned failed, and writing a
    // command to it throws archive_error_t with the reason.
    boost::shared_ptr<std::iostream> connect(int timeout_ms) const;

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace ipc
} // namespace kavex
