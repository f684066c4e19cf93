#include "base/display_name.h"

#include <glib.h>

namespace pel_utils {

std::string display_name(const std::string& bytes) {
    // Text is shown as it is, also where file names are in another set: a
    // journal record's own words are UTF-8 whatever the name in it.
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    gchar* shown = g_filename_display_name(bytes.c_str());
    const std::string out = shown;
    g_free(shown);
    return out;
}

} // namespace pel_utils
