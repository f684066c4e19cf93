/*
 * Holds one process-wide set of paths with an action under way: take_file adds a path or refuses
 * it, release_file drops it, file_taken asks.
 */
#include "threats/actions_under_way.h"

#include <libintl.h>

#include <set>

#include "base/display_name.h"
#include "base/gtk_thread_check.h"
#include "threats/action_failure.h"

namespace pel_actions {

namespace {

std::set<std::string>& taken() {
    static std::set<std::string> paths;
    return paths;
}

} // namespace

bool take_file(const std::string& path, const char* what) {
    PEL_ASSERT_GTK_THREAD();
    // Paths match only as exact strings, so another spelling of the same file counts as a
    // different file; a duplicate stays refused until release_file.
    if (taken().insert(path).second)
        return true;
    report_failure(std::string(gettext(what)) + " " + pel_utils::display_path(path) + " - " +
                   gettext("another action on it is under way"));
    return false;
}

void release_file(const std::string& path) {
    PEL_ASSERT_GTK_THREAD();
    taken().erase(path);
}

bool file_taken(const std::string& path) { return taken().count(path) != 0; }

} // namespace pel_actions
