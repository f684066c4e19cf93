/*
 * Keeps the installed address source in a function-local static and makes the single pel_agent_t
 * lazily from it on first use; installing a source also registers agent() through
 * set_agent_client_source.
 */
#include "agent/agent.h"

#include <stdexcept>

namespace pel {

namespace {

agent_address_source_t& address_source() {
    static agent_address_source_t source;
    return source;
}

std::string agent_address() {
    const agent_address_source_t& source = address_source();
    if (!source)
        throw std::logic_error("no address of the central-protection agent installed");
    return source();
}

} // namespace

void set_agent_address_source(const agent_address_source_t& source) {
    address_source() = source;
    set_agent_client_source([]() -> agent_client_if& { return agent(); });
}

pel_agent_t& agent() {
    // The address is read only once, so a source installed after this first call no longer
    // matters.
    static pel_agent_t client(agent_address());
    return client;
}

} // namespace pel
