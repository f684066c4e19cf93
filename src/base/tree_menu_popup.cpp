#include "base/tree_menu_popup.h"

namespace pel {

namespace {

const char* const point_key = "pel-tree-menu-point";

struct point_t {
    gint x;
    gint y;
};

// Below the row, at the left edge of the list, on the screen. A row out of
// sight is scrolled into it first; one that still is not is stood for by the
// nearest edge of the list.
point_t below_row(GtkTreeView* tree, GtkTreePath* path) {
    gtk_tree_view_scroll_to_cell(tree, path, nullptr, FALSE, 0, 0);
    GdkRectangle row;
    gtk_tree_view_get_cell_area(tree, path, nullptr, &row);
    gint x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, 0, row.y + row.height, &x, &y);
    GtkAllocation shown;
    gtk_widget_get_allocation(GTK_WIDGET(tree), &shown);
    point_t point{0, CLAMP(y, 0, shown.height)};
    gint left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(tree)), &left, &top);
    point.x += left;
    point.y += top;
    return point;
}

// The menu is moved as well when it changes size while shown: the point
// lives on the menu itself, for as long as the menu or until the next one.
void at_point(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer) {
    const auto* point = static_cast<const point_t*>(g_object_get_data(G_OBJECT(menu), point_key));
    *x = point ? point->x : 0;
    *y = point ? point->y : 0;
    // Kept on the screen, near the bottom as well.
    *push_in = TRUE;
}

} // namespace

GtkTreePath* row_for_menu(GtkTreeView* tree) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(tree, &cursor, nullptr);
    if (cursor && gtk_tree_selection_path_is_selected(selection, cursor))
        return cursor;
    if (cursor)
        gtk_tree_path_free(cursor);
    GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    GtkTreePath* first = rows ? gtk_tree_path_copy(static_cast<GtkTreePath*>(rows->data)) : nullptr;
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return first;
}

void popup_tree_menu(GtkTreeView* tree, GtkMenu* menu, unsigned int button, unsigned int time) {
    if (button != 0) {
        gtk_menu_popup(menu, nullptr, nullptr, nullptr, nullptr, button, time);
        return;
    }
    GtkTreePath* path = row_for_menu(tree);
    if (!path)
        return;
    auto* point = g_new(point_t, 1);
    *point = below_row(tree, path);
    gtk_tree_path_free(path);
    g_object_set_data_full(G_OBJECT(menu), point_key, point, g_free);
    gtk_menu_popup(menu, nullptr, nullptr, &at_point, nullptr, 0, time);
    gtk_menu_shell_select_first(GTK_MENU_SHELL(menu), TRUE);
}

} // namespace pel
