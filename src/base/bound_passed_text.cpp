/*
 * Builds the translated text for a run stopped at its bound, rounding the milliseconds up: 1001 ms
 * reads as 2 seconds.
 */
#include "base/bound_passed_text.h"

#include <libintl.h>

#include <cstdio>

namespace pel {

std::string bound_passed_text(unsigned int bound_ms) {
    char text[160];
    std::snprintf(text, sizeof text, gettext("did not finish within %u seconds and was stopped"),
                  (bound_ms + 999) / 1000);
    return text;
}

} // namespace pel
