#pragma once
// The start of the agent's event machinery: prepares the two socket files,
// starts the event server on them and hands every event, while
// central-protection mode is on, to the GTK thread, where the application
// core has connected its reactions.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace pel {

class pel_agent_t;
class pel_io_t;

// Copies share one handler.
class pel_agent_server_handler_t {
public:
    typedef boost::signals2::signal<void()> signal_t;
    struct impl;

    // Removes a socket of our user left at a path by an earlier process and
    // starts the server on the paths. Throws pel_error_t when something else
    // is at a path, and what the server's start throws.
    pel_agent_server_handler_t(pel_agent_t& agent, pel_io_t& io, const std::vector<std::string>& paths);

    // At the program's normal end: the socket files go, where they still
    // are the server's own.
    void remove_socket_files() const;

private:
    boost::shared_ptr<impl> impl_;

public:
    // Raised on the GTK thread.
    signal_t& config_updated;
    signal_t& rights_updated;
    signal_t& status_changed;
    signal_t& bases_updated;
    signal_t& session_closed;
};

} // namespace pel
