/*
 * Equality of application identities and the two fixed identities of the suite.
 */
#include "conf/agent_app_id.h"

namespace pel_agent {

bool operator==(const agent_app_id_t& a, const agent_app_id_t& b) { return a.number == b.number && a.name == b.name; }

bool operator!=(const agent_app_id_t& a, const agent_app_id_t& b) { return !(a == b); }

const agent_app_id_t& scanner_app_id() {
    // Built on the first call and kept until exit, so the reference returned stays valid.
    static const agent_app_id_t id(7, "kavex-scanner");
    return id;
}

const agent_app_id_t& warlin_app_id() {
    static const agent_app_id_t id(61, "kavex-warlin");
    return id;
}

} // namespace pel_agent
