#include "threats/other_names.h"

#include <libintl.h>

#include "base/text_utils.h"

namespace pel_actions {

std::string other_names_text(uint32_t others) {
    if (others == 0)
        return std::string();
    return pel_utils::format(gettext("the same file is still at %lu other names"), static_cast<unsigned long>(others));
}

} // namespace pel_actions
