#pragma once
// The program's one agent client.
#include <string>

#include <boost/function.hpp>

#include "agent/pel_agent.h"

namespace pel {

typedef boost::function<std::string()> agent_address_source_t;

// Tells agent() where to find the agent's address (the main settings'
// AgentAddress, after the command line's -a) when it makes the client, and
// installs that client as the one the configuration objects use.
void set_agent_address_source(const agent_address_source_t& source);

// The program's one client, made on the first call from the address the
// installed source gives and destroyed at exit. Throws std::logic_error while
// no source is installed.
pel_agent_t& agent();

} // namespace pel
