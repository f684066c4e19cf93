#include "fileact/step_hook.h"

namespace fileact {

namespace {

step_hook_t& hook() {
    static step_hook_t the_hook;
    return the_hook;
}

} // namespace

void set_step_hook(const step_hook_t& h) { hook() = h; }

void step_reached(const char* step) {
    // A copy: the hook may replace itself.
    const step_hook_t h = hook();
    if (h)
        h(step);
}

} // namespace fileact
