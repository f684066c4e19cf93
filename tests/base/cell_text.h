#pragma once
// What a tree view's column shows in its text cell for a row, as it draws
// it: the cell data functions run, so a name is seen as the person sees it.
#include <string>

#include <gtk/gtk.h>

namespace kavex_test {

inline std::string shown_in_cell(GtkTreeView* view, int view_column, GtkTreeIter* row) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, view_column);
    gtk_tree_view_column_cell_set_cell_data(column, gtk_tree_view_get_model(view), row, FALSE, FALSE);
    std::string out;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_TEXT(c->data)) {
            gchar* text = nullptr;
            g_object_get(c->data, "text", &text, nullptr);
            out = text ? text : "";
            g_free(text);
        }
    g_list_free(cells);
    return out;
}

} // namespace kavex_test
