#pragma once
// What a person sees of a list's columns in the running program: whether a
// text is shown whole in a column, whether the list scrolls sideways, and
// how a column shortens what does not fit. Widths are read from the columns
// and measured in the view's own font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"

namespace app_test {

// The width of `text` in the view's font, in pixels.
inline int text_width(GtkTreeView* view, const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), text.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

// Waits until the main window is shown at its default size (the form's,
// fitted to the screen's proportions) with `view` laid out in it.
inline ::testing::AssertionResult laid_out_at_default_size(GtkTreeView* view) {
    GtkWidget* window = widget("window1");
    GtkAdjustment* across = gtk_tree_view_get_hadjustment(view);
    gint w = 0, h = 0;
    const bool ok = run_until([&] {
        gtk_window_get_size(GTK_WINDOW(window), &w, &h);
        return visible(window) && w == 976 && h == 751 && gtk_widget_get_realized(GTK_WIDGET(view)) &&
               gtk_adjustment_get_page_size(across) > 0;
    });
    run_until([] { return !gtk_events_pending(); });
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the main window is " << w << "x" << h;
}

inline std::vector<GtkCellRenderer*> cells_of(GtkTreeViewColumn* column) {
    std::vector<GtkCellRenderer*> cells;
    GList* list = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* l = list; l; l = l->next)
        cells.push_back(GTK_CELL_RENDERER(l->data));
    g_list_free(list);
    return cells;
}

// True when the column shows `text` whole behind an icon `icon_width` wide:
// its width holds the text and the icon with their cells' own padding, the
// view's separator between columns and its focus line.
inline ::testing::AssertionResult shows_whole(GtkTreeView* view, int column, const std::string& text,
                                              int icon_width = 0) {
    GtkTreeViewColumn* c = gtk_tree_view_get_column(view, column);
    gint separator = 0, focus = 0;
    gtk_widget_style_get(GTK_WIDGET(view), "horizontal-separator", &separator, "focus-line-width", &focus, nullptr);
    int needed = separator + 2 * focus;
    for (GtkCellRenderer* cell : cells_of(c)) {
        guint xpad = 0;
        g_object_get(cell, "xpad", &xpad, nullptr);
        needed += 2 * static_cast<int>(xpad) + (GTK_IS_CELL_RENDERER_TEXT(cell) ? text_width(view, text) : icon_width);
    }
    const int width = gtk_tree_view_column_get_width(c);
    if (width >= needed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the column \"" << gtk_tree_view_column_get_title(c) << "\" is " << width
                                         << " pixels wide, \"" << text << "\" needs " << needed;
}

// True when the list shows all its columns without scrolling sideways.
inline ::testing::AssertionResult fits_across(GtkTreeView* view) {
    GtkAdjustment* across = gtk_tree_view_get_hadjustment(view);
    if (gtk_adjustment_get_upper(across) <= gtk_adjustment_get_page_size(across))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the list scrolls sideways: " << gtk_adjustment_get_upper(across) << " pixels in "
            << gtk_adjustment_get_page_size(across) << "; columns";
    GList* columns = gtk_tree_view_get_columns(view);
    for (GList* l = columns; l; l = l->next)
        failure << " " << gtk_tree_view_column_get_width(GTK_TREE_VIEW_COLUMN(l->data));
    g_list_free(columns);
    return failure;
}

// How the column's text cell shortens a text that does not fit.
inline PangoEllipsizeMode text_ellipsizing(GtkTreeView* view, int column) {
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
    for (GtkCellRenderer* cell : cells_of(gtk_tree_view_get_column(view, column)))
        if (GTK_IS_CELL_RENDERER_TEXT(cell))
            g_object_get(cell, "ellipsize", &mode, nullptr);
    return mode;
}

} // namespace app_test
