#include "core/start_pause.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>

// The build may stage the installation under a directory of its own.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace pel {

namespace {

const unsigned int full_pause_ms = 2000;

} // namespace

unsigned int start_pause_ms() {
    // The program-level tests start the program some seventy times; each
    // start paying the whole pause made up most of their time. Only a staged
    // build listens, so nothing in a user's environment changes how an
    // installed program starts; and the pause can be shortened, never made
    // longer.
    if (sizeof(KAVEX_STAGING_ROOT) <= 1)
        return full_pause_ms;
    const char* text = std::getenv("KAVEX_TEST_START_PAUSE_MS");
    if (!text || !*text)
        return full_pause_ms;
    char* end = nullptr;
    errno = 0;
    const unsigned long ms = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text == '-' || ms > full_pause_ms)
        return full_pause_ms;
    return static_cast<unsigned int>(ms);
}

void start_pause() {
    const unsigned int ms = start_pause_ms();
    // Like sleep(2) before it: a caught signal may end the pause early.
    const timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace pel
