#pragma once
// Client of a local command socket: one connection per exchange.
#include <iosfwd>
#include <string>

#include <boost/shared_ptr.hpp>

namespace kavex {
namespace ipc {

// What a time-out bounds: the whole exchange, or how long the peer may take
// nothing and send nothing (a large command written at the pace the peer
// reads it, however long that takes in all).
enum class time_out_t { whole_exchange, between_bytes };

class client_t {
public:
    // Throws std::runtime_error for an address without "local:" and
    // boost::system::system_error ("cannot connect to" and the path) when no
    // file exists at the path.
    explicit client_t(const std::string& address);
    client_t(const client_t&) = delete;
    client_t& operator=(const client_t&) = delete;

    // A new connection whose whole exchange (connect, request, reply), or
    // each wait in it, is bounded by timeout_ms (0: no limit); the connect
    // itself is bounded by timeout_ms either way. A connection that cannot be
    // made does not throw here: the stream is returned failed, and writing a
    // command to it throws archive_error_t with the reason.
    boost::shared_ptr<std::iostream> connect(int timeout_ms, time_out_t bounds = time_out_t::whole_exchange) const;

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace ipc
} // namespace kavex
