/*
 * Wraps a GtkTreeView and the GtkTreeStore that a derived class's init_tree creates, with helpers
 * that add a column and then bind cell renderers in it to model columns. add_column makes the
 * column, and each add_*_attribute call packs a new renderer into it through add_attribute.
 * init_text_list is a ready-made one-column string list whose column 0 matches text_of's default.
 * on_right_button decides, from the row under the pointer and its selection, whether a
 * right-button event is taken and whether the menu opens.
 */
#include "base/pel_tree_if.h"

#include "base/check_ptr.h"

namespace pel {

pel_tree_if::~pel_tree_if() {
    // The base's own clear: a derived override is gone by now.
    pel_tree_if::clear();
}

void pel_tree_if::clear() {
    // store_ stays null until init_tree has made it, so a clear before that, or from the
    // destructor of a view never built, does nothing.
    if (store_)
        gtk_tree_store_clear(store_);
}

GtkTreeView* pel_tree_if::get_tree() const { return pel_utils::check_ptr(tree_, __LINE__, __FILE__, "tree"); }

GtkTreeStore* pel_tree_if::get_store() const { return pel_utils::check_ptr(store_, __LINE__, __FILE__, "store"); }

GtkTreeViewColumn* pel_tree_if::add_column(const char* title, bool resizable) {
    // The column is appended to the view before it is given a title; the caller then fills it with
    // the add_*_attribute helpers, which need this returned pointer.
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    gtk_tree_view_append_column(get_tree(), column);
    gtk_tree_view_column_set_title(column, title);
    if (resizable) {
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_GROW_ONLY);
        gtk_tree_view_column_set_resizable(column, TRUE);
    }
    return column;
}

GtkCellRenderer* pel_tree_if::add_attribute(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column,
                                            const char* attribute, PangoEllipsizeMode ellipsize) {
    // Only a renderer that ellipsizes also expands, so it takes the column's spare width and is
    // the one that gets shortened; the others keep their natural width.
    gboolean expand = FALSE;
    if (ellipsize != PANGO_ELLIPSIZE_NONE) {
        // Both properties are set, since "ellipsize" has no effect on a text renderer unless
        // "ellipsize-set" is true.
        g_object_set(G_OBJECT(renderer), "ellipsize-set", TRUE, "ellipsize", ellipsize, nullptr);
        expand = TRUE;
    }
    gtk_tree_view_column_pack_start(column, renderer, expand);
    // Each row then draws the renderer's property from its own value in model_column; for example
    // "text" bound to column 0 shows that row's string.
    gtk_tree_view_column_add_attribute(column, renderer, attribute, model_column);
    return renderer;
}

GtkCellRenderer* pel_tree_if::add_text_attribute(GtkTreeViewColumn* column, int model_column,
                                                 PangoEllipsizeMode ellipsize) {
    return add_attribute(column, gtk_cell_renderer_text_new(), model_column, "text", ellipsize);
}

GtkCellRenderer* pel_tree_if::add_markup_attribute(GtkTreeViewColumn* column, int model_column,
                                                   PangoEllipsizeMode ellipsize) {
    return add_attribute(column, gtk_cell_renderer_text_new(), model_column, "markup", ellipsize);
}

GtkCellRenderer* pel_tree_if::add_pixbuf_attribute(GtkTreeViewColumn* column, int model_column,
                                                   PangoEllipsizeMode ellipsize) {
    return add_attribute(column, gtk_cell_renderer_pixbuf_new(), model_column, "pixbuf", ellipsize);
}

GtkCellRenderer* pel_tree_if::add_toggle_attribute(GtkTreeViewColumn* column, int model_column,
                                                   PangoEllipsizeMode ellipsize) {
    return add_attribute(column, gtk_cell_renderer_toggle_new(), model_column, "active", ellipsize);
}

GtkCellRenderer* pel_tree_if::init_text_list(const char* title) {
    // A single G_TYPE_STRING column, which is model column 0, the column that the text renderer
    // below and text_of's default both use.
    store_ = gtk_tree_store_new(1, G_TYPE_STRING);
    // model() casts store_, so store_ must be assigned before this call; get_tree throws here if
    // the view is null.
    gtk_tree_view_set_model(get_tree(), model());
    // The view holds the store from here on.
    g_object_unref(store_);
    // tree_ is used unchecked because get_tree has already thrown if it were null.
    gtk_tree_view_set_rules_hint(tree_, TRUE);
    return add_text_attribute(add_column(title, false), 0, PANGO_ELLIPSIZE_MIDDLE);
}

std::string pel_tree_if::text_of(GtkTreeIter* iter, int model_column) const {
    gchar* text = nullptr;
    // A string column hands back a newly allocated copy, which is freed below; a row whose value
    // was never set gives null, which becomes "".
    gtk_tree_model_get(model(), iter, model_column, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool pel_tree_if::on_right_button(const GdkEventButton* event, const std::function<void()>& open_menu) const {
    GtkTreePath* path = nullptr;
    // No row under the pointer, for example a click below the last row, means the event is not
    // taken and GTK handles it.
    if (!gtk_tree_view_get_path_at_pos(tree_, static_cast<gint>(event->x), static_cast<gint>(event->y), &path, nullptr,
                                       nullptr, nullptr))
        return false;
    // Depth and selection are read before the path is freed, since the later tests need them.
    const int depth = gtk_tree_path_get_depth(path);
    const bool selected = gtk_tree_selection_path_is_selected(selection(), path);
    gtk_tree_path_free(path);
    // Other buttons are still not taken, after the lookup, so GTK sees them as usual.
    if (event->button != 3)
        return false;
    // A depth above 1 is a report line under a record: the event is taken, so its row does not
    // become selected, and no menu opens.
    if (depth > 1)
        return true;
    // A release is always taken; the menu opens only when the record is already selected.
    if (event->type == GDK_BUTTON_RELEASE) {
        if (selected)
            open_menu();
        return true;
    }
    // A press over an unselected record is not taken, so GTK selects that record and the release
    // that follows finds it selected and opens the menu.
    return selected;
}

} // namespace pel
