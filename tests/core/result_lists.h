#pragma once
// What the running program's result lists show (the scan page's, the
// component "Scanner Panel", and the Results page's), and the wait for the
// hand-over that fills them.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/component.h"
#include "base/pel_io.h"
#include "scanner/pel_scanner_slots.h"
#include "tree_rows.h"

namespace app_test {

// The top-level rows of a list: (name, action text).
typedef std::vector<std::pair<std::string, std::string>> list_rows_t;

// The rows of the result list of a page's component.
inline list_rows_t list_rows(const char* component) {
    enum { col_name = 1, col_action = 4 };
    GtkWidget* view = pel::pel_main()->component(component)->get_widget("results_treeview");
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    list_rows_t out;
    kavex_test::each_row(model, [&](GtkTreeIter* row) {
        out.emplace_back(kavex_test::cell_text(model, row, col_name), kavex_test::cell_text(model, row, col_action));
    });
    return out;
}

// Selects the path's row of the scan page's list alone, as a click on it
// does; false when it has none.
inline bool select_only(const std::string& path) {
    GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component("Scanner Panel")->get_widget("results_treeview"));
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    gtk_tree_selection_unselect_all(selection);
    const auto shown = list_rows("Scanner Panel");
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        GtkTreeIter it;
        if (shown[i].first == path && gtk_tree_model_iter_nth_child(model, &it, nullptr, i)) {
            gtk_tree_selection_select_iter(selection, &it);
            return true;
        }
    }
    return false;
}

inline bool has_row(const list_rows_t& shown, const std::string& path) {
    for (const auto& r : shown)
        if (r.first == path)
            return true;
    return false;
}

// The action text of the path's row; "<no row>" when there is none.
inline std::string action_of(const list_rows_t& shown, const std::string& path) {
    for (const auto& r : shown)
        if (r.first == path)
            return r.second;
    return "<no row>";
}

// Every job queued so far has run, and every signal of the scanner handed
// over. A large burst takes minutes on a busy machine: the wait follows the
// hand-over and gives up only when nothing of it ran for run_until's bound.
inline bool drained_of(const std::function<std::size_t()>& queued) {
    const auto drained = [&] { return queued() == 0 && pel_scanner_slots::waiting() == 0; };
    for (;;) {
        const std::size_t waiting = pel_scanner_slots::waiting();
        if (!run_until([&] { return drained() || pel_scanner_slots::waiting() != waiting; }))
            return false;
        if (drained())
            return true;
    }
}

inline bool queue_drained() {
    return drained_of([] { return pel::pel_io->queued(); });
}

// The same for the jobs due by now: those set for later (the main window
// fitted again over the first seconds, a state file stored a moment after
// its change) wait on. For rows that look only at what their acts did then
// and there, which would otherwise wait out the start's later jobs.
inline bool due_jobs_drained() {
    return drained_of([] { return pel::pel_io->queued_due(); });
}

// An expected journal line with its file's path where it says "<path>".
inline std::string with_path(const std::string& text, const std::string& path) {
    const std::string::size_type at = text.find("<path>");
    return at == std::string::npos ? text : text.substr(0, at) + path + text.substr(at + 6);
}

} // namespace app_test
