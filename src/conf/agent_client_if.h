#pragma once
// What the configuration objects need of the central-protection agent client:
// the mode flag, the granted rights and the configuration exchange. The
// program's client implements this interface; tests put a double in its place.
#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "conf/agent_app_id.h"
#include "conf/rights.h"

namespace pel {

class agent_client_if {
public:
    typedef std::map<std::string, std::string> params_t;

    virtual ~agent_client_if() = default;

    // True in central-protection mode. Asks nothing of the agent, never fails.
    virtual bool get_es_mode() const = 0;

    // The rights last received from the agent. Asks nothing of the agent.
    virtual const pel_rights::rights_t& get_rights() const = 0;

    // The agent's configuration parameters of one application ("Section/key"
    // to value text). Synchronous; failures are thrown.
    virtual boost::shared_ptr<params_t> get_config(const pel_agent::agent_app_id_t& app) = 0;

    // Sends parameters ("Section/key" to value text) to the agent to be stored
    // for one application. Synchronous; failures are thrown.
    virtual void set_config(const pel_agent::agent_app_id_t& app, const params_t& params) = 0;
};

// The agent client is made on first use from the main settings, which are
// read before it exists; so what is installed is a way to reach it, asked at
// each use.
typedef boost::function<agent_client_if&()> agent_client_source_t;

void set_agent_client_source(const agent_client_source_t& source);

// The installed client. Throws std::logic_error when none was installed.
agent_client_if& agent_client();

} // namespace pel
