#include "threats/actions_env.h"

namespace pel_actions {

actions_env_t& env() {
    // Empty until start-up (or a test) puts its services in place.
    static actions_env_t the_env;
    return the_env;
}

void set_env(const actions_env_t& e) { env() = e; }

} // namespace pel_actions
