#include "base/staged_cue.h"

#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <string>

// The build may stage the installation under a directory of its own.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace pel {

const char* const staged_cue_variable = "KAVEX_TEST_END_AT";

void staged_cue(const char* moment) {
    if (sizeof(KAVEX_STAGING_ROOT) <= 1)
        return;
    const char* text = std::getenv(staged_cue_variable);
    if (!text || !*text)
        return;
    std::istringstream in(text);
    std::string named;
    int signal = 0;
    if (!(in >> named >> signal) || named != moment || signal <= 0 || signal >= NSIG)
        return;
    raise(signal);
}

} // namespace pel
