#pragma once
// src/agent: central protection: the agent client, the subscription and the event server.
// Uses log, base, desktop, conf, sockets, journal and monitor; nothing above.
//
// The program's client of the local central-protection agent: one persistent
// connection per application identity, the central-protection mode flag, the
// last status and rights the agent gave.
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "conf/agent_app_id.h"
#include "conf/agent_client_if.h"
#include "agent/agent_status.h"
#include "conf/rights.h"

namespace kavex {
namespace relvo {
struct ObjectInfoEx;
} // namespace relvo
} // namespace kavex

namespace pel {

class global_stat_t;

// Copies share one state.
class pel_agent_t : public agent_client_if {
public:
    typedef boost::signals2::signal<void()> signal_t;

    // The longest one request may take, waiting for a connection included.
    // Requests run on the GTK thread: an agent that accepts and never answers
    // must not freeze the user interface.
    static const int request_timeout_seconds = 10;
    // The deadline of the requests that follow one that ran out its deadline,
    // until the agent answers again: a stopped or hung agent holds the GTK
    // thread a moment per request, not the full deadline each time.
    static const int silent_agent_timeout_seconds = 1;

    // Opens the two connections to the agent at address ("local:" and a
    // socket path, ...). An unreachable agent is only logged.
    explicit pel_agent_t(const std::string& address);
    pel_agent_t(const pel_agent_t& other);
    pel_agent_t& operator=(const pel_agent_t&) = delete;
    ~pel_agent_t() override;

    // So that the program's one client reads like the handle it is:
    // pel::agent()->get_es_mode().
    pel_agent_t* operator->() { return this; }
    const pel_agent_t* operator->() const { return this; }

    // Announces a running instance of the application.
    void i_am(const pel_agent::agent_app_id_t& app, const std::string& user, const std::string& command_line);
    // Registers the socket path on which the agent pushes events for app.
    void subscr(const pel_agent::agent_app_id_t& app, const std::string& address);

    // Asks the agent; (-1, 1) when it cannot be asked. Never throws. Raises
    // agent_status_changed when the answer differs from the last one.
    pel_agent_status_t get_status() const;

    // Asks the agent for the six rights and keeps them, then raises
    // rights_stored. Throws on failure, keeping the rights held before.
    void update_rights();
    const pel_rights::rights_t& get_rights() const override;

    boost::shared_ptr<params_t> get_config(const pel_agent::agent_app_id_t& app) override;
    void set_config(const pel_agent::agent_app_id_t& app, const params_t& params) override;

    // Infected objects that were dealt with, under the identity of the
    // application that found them.
    void send_stat(const pel_agent::agent_app_id_t& app, const std::vector<kavex::relvo::ObjectInfoEx>& objects);
    // The counters of one source. Answers whether the agent accepted them;
    // a failed exchange throws.
    bool send_global_stat(const pel_agent::agent_app_id_t& app, const global_stat_t& stat) const;

    // Switching off is refused, with a journal record, while the agent is
    // usable and the server does not grant the standalone mode.
    void set_es_mode(bool on);
    bool get_es_mode() const override;

private:
    struct impl;
    boost::shared_ptr<impl> impl_;

public:
    // Raised when the mode flag changes.
    signal_t& es_mode_changed;
    // Raised when get_status finds a new status, and by the users of the
    // agent's events.
    signal_t& agent_status_changed;
    // Raised each time update_rights has stored what the agent gave, whoever
    // asked for it: what holds or shows the rights takes them from here.
    signal_t& rights_stored;
};

} // namespace pel
