/*
 * Gathers every refused dropped address, each shown through display_path with its reason, into a
 * single warning box, so a drop gives at most one message.
 */
#include "base/refused_drops.h"

#include <libintl.h>

#include <string>

#include "base/dialogs.h"
#include "base/display_name.h"

namespace pel_utils {

void tell_refused_drops(const std::vector<pel::uri_error_t>& refused) {
    if (refused.empty())
        return;
    std::string text = gettext("These dropped addresses name no file and were left out:");
    for (const pel::uri_error_t& e : refused)
        text += "\n" + display_path(e.uri()) + " - " + e.reason();
    show_warning(text);
}

} // namespace pel_utils
