#pragma once
// Reads what a tree model (a list, a tree, a combo box's or an icon view's
// model) holds, for tests that check what a view shows.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace kavex_test {

// The text in a string column of one row; "" where the row holds none.
inline std::string cell_text(GtkTreeModel* model, GtkTreeIter* row, int column) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, row, column, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Calls `each` with every child row of `parent`, in order; with the
// top-level rows when `parent` is null.
template <class F>
void each_row(GtkTreeModel* model, F each, GtkTreeIter* parent = nullptr) {
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it))
        each(&it);
}

// One string column of every child row of `parent` (the top-level rows when
// it is null), in order.
inline std::vector<std::string> column_texts(GtkTreeModel* model, int column, GtkTreeIter* parent = nullptr) {
    std::vector<std::string> out;
    each_row(
        model, [&](GtkTreeIter* row) { out.push_back(cell_text(model, row, column)); }, parent);
    return out;
}

} // namespace kavex_test
