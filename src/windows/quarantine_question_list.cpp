#include "windows/quarantine_question_list.h"

#include <algorithm>
#include <sstream>

#include "desktop/dialog_room.h"

namespace pel {

namespace {

GtkListStore* rows_of(const std::string& names) {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    std::istringstream lines(names);
    GtkTreeIter last, row;
    bool any = false;
    for (std::string name; std::getline(lines, name);) {
        // After the row before: a list finds its end by walking it.
        gtk_list_store_insert_after(store, &row, any ? &last : nullptr);
        gtk_list_store_set(store, &row, 0, name.c_str(), -1);
        last = row;
        any = true;
    }
    return store;
}

// The height of the list's rows as the list lays them out, counted row by
// row no further than past `enough`: the rest would scroll anyway.
int rows_height(GtkTreeView* view, int enough) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
    gint separator = 0;
    gtk_widget_style_get(GTK_WIDGET(view), "vertical-separator", &separator, nullptr);
    int height = 0;
    GtkTreeIter row;
    for (bool valid = gtk_tree_model_get_iter_first(model, &row); valid && height <= enough;
         valid = gtk_tree_model_iter_next(model, &row)) {
        gtk_tree_view_column_cell_set_cell_data(column, model, &row, FALSE, FALSE);
        gint row_height = 0;
        gtk_tree_view_column_cell_get_size(column, nullptr, nullptr, nullptr, nullptr, &row_height);
        height += row_height + separator;
    }
    return height;
}

} // namespace

void show_question_list(GtkWindow* dialog, GtkBox* box, gint position, const std::string& names) {
    GtkListStore* store = rows_of(names);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkTreeView* view = GTK_TREE_VIEW(list);
    gtk_tree_view_set_headers_visible(view, FALSE);
    gtk_tree_view_set_enable_search(view, FALSE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_NONE);
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    // A name broken inside a word gets no hyphen.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    g_object_set(cell, "wrap-mode", PANGO_WRAP_WORD_CHAR, "attributes", attributes, "ypad", 0, nullptr);
    pango_attr_list_unref(attributes);
    gtk_tree_view_insert_column_with_attributes(view, -1, "", cell, "text", 0, nullptr);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), list);
    gtk_box_pack_start(box, scrolled, TRUE, TRUE, 0);
    gtk_box_reorder_child(box, scrolled, position);
    gtk_widget_show_all(scrolled);

    // Measured in the styles the dialog is drawn in, which it takes when
    // realized.
    gtk_widget_realize(GTK_WIDGET(dialog));
    const dialog_room_t room(dialog);
    GtkWidget* whole = GTK_WIDGET(dialog);
    const font_size_t font(list);

    // Beside the names: the cell's padding, the list's own focus line, the
    // scrolled window's frame, and its scroll bar where the list is longer
    // than the room.
    gint xpad = 0, focus_width = 0, focus_padding = 0, spacing = 0;
    g_object_get(cell, "xpad", &xpad, nullptr);
    gtk_widget_style_get(list, "focus-line-width", &focus_width, "focus-padding", &focus_padding, nullptr);
    gtk_widget_style_get(scrolled, "scrollbar-spacing", &spacing, nullptr);
    GtkStyle* frame = gtk_widget_get_style(scrolled);
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled));
    const int aside = 2 * (xpad + focus_width + focus_padding + frame->xthickness) + requested(bar).width + spacing;
    const int above = 2 * frame->ythickness;

    // The width the names wrap at: about eighty characters, less what the
    // dialog would pass the screen's width by, never below twenty.
    const int wanted = font.width(80);
    g_object_set(cell, "wrap-width", wanted, nullptr);
    gtk_widget_set_size_request(scrolled, wanted + aside, font.height(1) + above);
    const int over = requested(whole).width - room.width;
    const int width = over > 0 ? std::max(font.width(20), wanted - over) : wanted;
    g_object_set(cell, "wrap-width", width, nullptr);
    // The list keeps the heights it measured its rows at when the dialog
    // was realized, unwrapped: it measures them anew for a model it is
    // given.
    g_object_ref(store);
    gtk_tree_view_set_model(view, nullptr);
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
    g_object_unref(store);

    // The rows' height at that width, bounded by what the other widgets
    // leave of the screen's height, never below three lines.
    gtk_widget_set_size_request(scrolled, width + aside, font.height(1) + above);
    const int others = requested(whole).height - requested(scrolled).height;
    const int most = std::max(3 * font.height(1), room.height - others - above);
    const int rows = rows_height(view, most);
    gtk_widget_set_size_request(scrolled, width + aside, std::min(rows, most) + above);

    // From the top of the list, centred in the work area.
    centre_in(dialog, room.area);
}

} // namespace pel
