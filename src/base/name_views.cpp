#include "base/name_views.h"

#include "base/display_name.h"

namespace pel_utils {

namespace {

// Set on a widget whose tooltip wraps anywhere, and on a view whose name
// columns have tooltips: their query-tooltip handler is connected.
const char* const wrapping_tooltip = "pel-wrapping-tooltip";
// Set on a column that shows names: its model column, plus one, and the
// renderer that shows them.
const char* const name_column = "pel-name-column";
const char* const name_renderer = "pel-name-renderer";
// Set on a column that shows paths (display_path) rather than names and
// texts (display_name).
const char* const path_column = "pel-path-column";

typedef std::string (*shown_t)(const std::string&);

shown_t shown_of(GtkTreeViewColumn* column) {
    return g_object_get_data(G_OBJECT(column), path_column) ? &display_path : &display_name;
}

// A name broken inside a word gets no hyphen: in a host or a file name a
// hyphen would read as a part of the name.
void break_without_hyphens(GtkLabel* label) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
}

void show_wrapped(GtkTooltip* tooltip, const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    wrap_anywhere(label);
    gtk_widget_show(label);
    // The tooltip holds the label until its next query replaces it.
    gtk_tooltip_set_custom(tooltip, label);
}

// A label that shows its text whole (wrapped, or short enough) needs no
// tooltip to show it again.
bool shown_whole(GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && !pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget)));
}

gboolean on_widget_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip* tooltip, gpointer) {
    gchar* text = gtk_widget_get_tooltip_text(widget);
    if (!text || shown_whole(widget)) {
        g_free(text);
        // Nor does GTK's own handler, which would show the tooltip text.
        g_signal_stop_emission_by_name(widget, "query-tooltip");
        return FALSE;
    }
    show_wrapped(tooltip, text);
    g_free(text);
    return TRUE;
}

std::string string_at(GtkTreeModel* model, GtkTreeIter* iter, int column) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, iter, column, &text, -1);
    const std::string out = text ? text : "";
    g_free(text);
    return out;
}

void name_cell_data(GtkTreeViewColumn* view_column, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter,
                    gpointer column) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, iter, GPOINTER_TO_INT(column), &text, -1);
    // A row that holds no text (a nested row of another kind) shows none.
    g_object_set(renderer, "text", text ? shown_of(view_column)(text).c_str() : nullptr, nullptr);
    g_free(text);
}

// Whether the cell's text is wider than the room its renderer has: cut, or
// shortened by an ellipsis.
bool cut_in_cell(GtkTreeView* view, GtkTreeViewColumn* column, GtkTreeModel* model, GtkTreeIter* iter,
                 const std::string& shown) {
    GtkCellRenderer* renderer = GTK_CELL_RENDERER(g_object_get_data(G_OBJECT(column), name_renderer));
    gtk_tree_view_column_cell_set_cell_data(column, model, iter, FALSE, FALSE);
    gint start = 0, room = 0;
    if (!renderer || !gtk_tree_view_column_cell_get_position(column, renderer, &start, &room))
        return true;
    guint xpad = 0;
    g_object_get(renderer, "xpad", &xpad, nullptr);
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), shown.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width + 2 * static_cast<int>(xpad) > room;
}

gboolean on_view_query_tooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer) {
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    GtkTreeModel* model = nullptr;
    GtkTreePath* path = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, &iter))
        return FALSE;
    GtkTreeViewColumn* column = nullptr;
    if (keyboard)
        gtk_tree_view_get_cursor(view, nullptr, &column);
    else
        gtk_tree_view_get_path_at_pos(view, x, y, nullptr, &column, nullptr, nullptr);
    const int model_column = column ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), name_column)) - 1 : -1;
    const std::string shown =
        model_column >= 0 ? shown_of(column)(string_at(model, &iter, model_column)) : std::string();
    const bool tip = !shown.empty() && cut_in_cell(view, column, model, &iter, shown);
    if (tip) {
        show_wrapped(tooltip, shown);
        gtk_tree_view_set_tooltip_cell(view, tooltip, path, column, nullptr);
    }
    gtk_tree_path_free(path);
    return tip ? TRUE : FALSE;
}

} // namespace

void wrap_anywhere(GtkWidget* label) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    break_without_hyphens(GTK_LABEL(label));
}

namespace {

void set_label_text(GtkWidget* label, const std::string& shown) {
    if (gtk_label_get_line_wrap(GTK_LABEL(label)))
        break_without_hyphens(GTK_LABEL(label));
    // The scan page shows the file being scanned ten times a second, often
    // the same one.
    if (shown != gtk_label_get_text(GTK_LABEL(label)))
        gtk_label_set_text(GTK_LABEL(label), shown.c_str());
    set_whole_tooltip(label, shown);
}

} // namespace

void set_label_name(GtkWidget* label, const std::string& bytes) { set_label_text(label, display_name(bytes)); }

void set_label_path(GtkWidget* label, const std::string& bytes) { set_label_text(label, display_path(bytes)); }

void set_whole_tooltip(GtkWidget* widget, const std::string& text) {
    if (!g_object_get_data(G_OBJECT(widget), wrapping_tooltip)) {
        // Ahead of GTK's own handler, which then does not run.
        g_signal_connect(widget, "query-tooltip", G_CALLBACK(on_widget_query_tooltip), nullptr);
        g_object_set_data(G_OBJECT(widget), wrapping_tooltip, GINT_TO_POINTER(1));
    }
    gchar* old = gtk_widget_get_tooltip_text(widget);
    const bool same = old ? text == old : text.empty();
    g_free(old);
    if (same)
        return;
    // Also brings a shown tooltip up to date.
    gtk_widget_set_tooltip_text(widget, text.empty() ? nullptr : text.c_str());
}

void show_paths(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column) {
    g_object_set_data(G_OBJECT(column), path_column, GINT_TO_POINTER(1));
    show_names(column, renderer, model_column);
}

void show_names(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column) {
    gtk_tree_view_column_clear_attributes(column, renderer);
    gtk_tree_view_column_set_cell_data_func(column, renderer, name_cell_data, GINT_TO_POINTER(model_column), nullptr);
    g_object_set_data(G_OBJECT(column), name_column, GINT_TO_POINTER(model_column + 1));
    g_object_set_data(G_OBJECT(column), name_renderer, renderer);
    GtkWidget* view = gtk_tree_view_column_get_tree_view(column);
    if (view && !g_object_get_data(G_OBJECT(view), wrapping_tooltip)) {
        g_signal_connect(view, "query-tooltip", G_CALLBACK(on_view_query_tooltip), nullptr);
        g_object_set_data(G_OBJECT(view), wrapping_tooltip, GINT_TO_POINTER(1));
        gtk_widget_set_has_tooltip(view, TRUE);
    }
}

} // namespace pel_utils
