/*
 * Both messages put the display form of the name first, then a dash and a translated phrase.
 */
#include "quarantine/qu_meanwhile.h"

#include <libintl.h>

#include "base/display_name.h"

namespace pel {

std::string qu_replaced_meanwhile(const std::string& name) {
    return pel_utils::display_path(name) + " - " + gettext("another file was put in its place meanwhile");
}

// Said of an entry whose stored file has gone.
std::string qu_gone_meanwhile(const std::string& name) {
    return pel_utils::display_path(name) + " - " + gettext("is no longer in the Quarantine");
}

} // namespace pel
