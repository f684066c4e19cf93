/*
 * Words the count of a file's other names, singular or plural by ngettext, with a cure's wording
 * when the name now holds a new file.
 */
#include "threats/other_names.h"

#include <libintl.h>

#include "base/text_utils.h"

namespace pel_actions {

std::string other_names_text(uint32_t others, bool cured) {
    if (others == 0)
        return std::string();
    // Widened to match %lu.
    const unsigned long n = others;
    if (cured)
        return pel_utils::format(ngettext("the infected original is still at %lu other name",
                                          "the infected original is still at %lu other names", n),
                                 n);
    return pel_utils::format(
        ngettext("the same file is still at %lu other name", "the same file is still at %lu other names", n), n);
}

} // namespace pel_actions
