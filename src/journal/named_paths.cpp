#include "journal/named_paths.h"

#include <libintl.h>

#include "base/display_name.h"
#include "base/text_utils.h"

namespace pel {

std::string named_paths(const std::vector<std::string>& paths) {
    std::string text;
    const std::size_t named = paths.size() < named_paths_max ? paths.size() : named_paths_max;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            text += ", ";
        text += pel_utils::display_path(paths[i]);
    }
    if (paths.size() > named)
        text += " " + pel_utils::format(gettext("and %lu more"), static_cast<unsigned long>(paths.size() - named));
    return text;
}

} // namespace pel
