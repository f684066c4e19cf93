/*
 * Joins up to named_paths_max paths for one journal line and counts the rest, without naming them.
 */
#include "journal/named_paths.h"

#include <libintl.h>

#include <algorithm>

#include "base/display_name.h"
#include "base/text_utils.h"

namespace pel {

std::string named_paths(const std::vector<std::string>& paths) { return named_paths(paths, paths.size()); }

std::string named_paths(const std::vector<std::string>& first, std::size_t count) {
    std::string text;
    // With 25 paths, all given in first, 10 are named and " and 15 more" follows.
    const std::size_t named = std::min({first.size(), count, named_paths_max});
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            text += ", ";
        text += pel_utils::display_path(first[i]);
    }
    if (count > named)
        text += " " + pel_utils::format(gettext("and %lu more"), static_cast<unsigned long>(count - named));
    return text;
}

} // namespace pel
