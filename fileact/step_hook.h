#pragma once
// The steps of an action by name, for the tests that end a process at one
// of them: "content written", "linked", "exchanged", "set aside", ... A
// process calls no hook unless it set one itself, in its own code: nothing
// from outside (arguments, environment) can make one, so the program run as
// root never has any.
#include <functional>

namespace fileact {

typedef std::function<void(const char* step)> step_hook_t;

// Replaces the hook; an empty one is no hook.
void set_step_hook(const step_hook_t& hook);
// The action has reached `step`.
void step_reached(const char* step);

} // namespace fileact
