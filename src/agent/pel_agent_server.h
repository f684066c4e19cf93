#pragma once
// Listens on the sockets to which the central-protection agent pushes its
// events, a stream of 4-byte big-endian codes per connection, and raises one
// signal per code. Everything runs on a thread of the server's own.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace pel {

// Copies share one server; the last one stops it.
class pel_agent_server_t {
public:
    typedef boost::signals2::signal<void()> signal_t;
    struct impl;

    // Opens nothing yet.
    pel_agent_server_t();

    // Listens on each path (the files must not exist) and starts the
    // server's thread. Called once. Throws boost::system::system_error for
    // the first socket that cannot be made, bound or put to listening, and
    // then leaves none of the socket files it made.
    void start(const std::vector<std::string>& paths);

    // Takes away the socket files start made, where each still is the
    // socket it bound, at the program's normal end; the sockets stay open.
    void remove_socket_files() const;

private:
    boost::shared_ptr<impl> impl_;

public:
    // Raised on the server's thread, in the order of connection of their
    // slots. A broken or closed connection raises session_closed once.
    signal_t& config_updated; // 1
    signal_t& rights_updated; // 2
    signal_t& status_changed; // 3
    signal_t& code_4;         // 4, which has no meaning for the program
    signal_t& bases_updated;  // 5
    signal_t& session_closed; // 99999
};

} // namespace pel
