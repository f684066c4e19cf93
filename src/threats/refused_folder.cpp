#include "threats/refused_folder.h"

#include <libintl.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "threats/action_failure.h"

namespace pel_actions {

void tell_refused_folder(const std::string& path, int error) {
    static std::mutex lock;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!told.insert(path).second)
            return;
    }
    // A link, or a file or another user's folder in its place, all read as
    // "not a folder" when opened as one without following a link.
    const std::string why = error == ENOTDIR || error == ELOOP
                                ? std::string(gettext("is a link or no folder of the program's own"))
                                : pel_utils::errno_text(error);
    report_failure(pel_utils::display_path(path) + " - " + why + " - " + gettext("nothing was done through it"));
}

} // namespace pel_actions
