#pragma once
// Null checks that name the caller's source position and variable.
#include <stdexcept>
#include <string>

namespace pel_utils {

// Returns p; a null p throws std::logic_error
// "<file>:<line>: error: '<name>' is null".
template <typename T>
T* check_ptr(T* p, int line, const char* file, const char* name) {
    if (!p)
        throw std::logic_error(std::string(file) + ":" + std::to_string(line) + ": error: '" + name + "' is null");
    return p;
}

} // namespace pel_utils
