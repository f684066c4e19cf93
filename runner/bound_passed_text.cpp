#include "runner/bound_passed_text.h"

#include <libintl.h>

#include <cstdio>

namespace kavex {
namespace runner {

std::string bound_passed_text(unsigned int bound_ms) {
    char text[160];
    // The domain is named: the daemon client has no default domain of its
    // own, and whatever program it runs in, the text is the program's.
    std::snprintf(text, sizeof text, dgettext("kavex-pel", "did not finish within %u seconds and was stopped"),
                  (bound_ms + 999) / 1000);
    return text;
}

} // namespace runner
} // namespace kavex
