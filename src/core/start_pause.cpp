#include "core/start_pause.h"

#include <time.h>

#include "base/staged_wait.h"

namespace pel {

namespace {

const unsigned int full_pause_ms = 2000;

} // namespace

unsigned int start_pause_ms() {
    // The program-level tests start the program some seventy times; each
    // start paying the whole pause made up most of their time.
    return staged_wait_ms("KAVEX_TEST_START_PAUSE_MS", full_pause_ms);
}

void start_pause() {
    const unsigned int ms = start_pause_ms();
    // Like sleep(2) before it: a caught signal may end the pause early.
    const timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace pel
