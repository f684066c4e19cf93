#pragma once
// The record the running program's Results page keeps for a path, as it
// stores it.
#include <string>

#include <gtk/gtk.h>

#include "base/values.h"
#include "core/pel_main.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "threats/results_treeview.h"

namespace app_test {

// An empty record when the page lists no such path.
inline pel::file_result_t stored_result(const std::string& path) {
    pel::pel_main()->results()->store();
    pel::results_treeview_t view(gtk_tree_view_new(), pel::values::kavex_dir() + "/.results");
    for (const auto& r : view.all_results())
        if (r.path == path)
            return r;
    return pel::file_result_t();
}

} // namespace app_test
