#include "base/staged_wait.h"

#include <cerrno>
#include <cstdlib>

// The build may stage the installation under a directory of its own.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace pel {

unsigned int staged_wait_ms(const char* variable, unsigned int full_ms) {
    if (sizeof(KAVEX_STAGING_ROOT) <= 1)
        return full_ms;
    const char* text = std::getenv(variable);
    if (!text || !*text)
        return full_ms;
    char* end = nullptr;
    errno = 0;
    const unsigned long ms = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text == '-' || ms > full_ms)
        return full_ms;
    return static_cast<unsigned int>(ms);
}

} // namespace pel
