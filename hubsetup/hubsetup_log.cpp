/*
 * Writes each record as one flushed "level:text" line on standard output, and drops records above
 * the level chosen on the command line.
 */
#include "hubsetup/hubsetup_log.h"

#include <cstdio>

namespace hubsetup {

const char* level_str(level_t l) { return l == level_debug ? "debug" : "error"; }

void log(level_t l, const std::string& text) {
    if (l > level)
        return;
    std::printf("%s:%s\n", level_str(l), text.c_str());
    std::fflush(stdout);
}

} // namespace hubsetup
