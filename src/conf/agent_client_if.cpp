/*
 * One process-wide slot holds the way to reach the agent client; agent_client() asks it at every
 * use.
 */
#include "conf/agent_client_if.h"

#include <stdexcept>

namespace pel {

namespace {

// A function-local static, so the slot exists before any caller's first use.
agent_client_source_t& installed_source() {
    static agent_client_source_t source;
    return source;
}

} // namespace

void set_agent_client_source(const agent_client_source_t& source) { installed_source() = source; }

agent_client_if& agent_client() {
    const agent_client_source_t& source = installed_source();
    if (!source)
        throw std::logic_error("no central-protection agent client installed");
    return source();
}

} // namespace pel
