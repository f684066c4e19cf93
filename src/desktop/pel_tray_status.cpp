/*
 * Reports the three health flags. all_ok needs every flag true, and get_str joins one translated
 * line per false flag with newlines; for example, only the scanner down gives a single line with
 * no newline.
 */
#include "desktop/pel_tray_status.h"

#include <libintl.h>

namespace pel {

bool pel_tray_status_t::all_ok() const { return bases_ok && warlin_running && scanner_ready; }

std::string pel_tray_status_t::get_str() const {
    std::string text;
    auto append = [&text](const char* line) {
        if (!text.empty())
            text += "\n";
        text += line;
    };
    if (!bases_ok)
        append(gettext("Virus databases are out of date"));
    if (!warlin_running)
        append(gettext("Warlin Guard is not running"));
    if (!scanner_ready)
        append(gettext("Scanner is not available"));
    return text;
}

} // namespace pel
