#pragma once
#include <stdexcept>

namespace pel {

// Thrown when a thread locks a mutex_wrapper_t it already holds, which would
// otherwise deadlock.
class mutex_trylock_except_t : public std::logic_error {
public:
    mutex_trylock_except_t() : std::logic_error("trylock exception") {}
};

} // namespace pel
