#pragma once
// Base of the tree-view wrappers: the view, the store the derived class
// creates in init_tree, and one-line helpers to add columns and renderers
// bound to model columns.
#include <gtk/gtk.h>

namespace pel {

class pel_tree_if {
public:
    explicit pel_tree_if(GtkTreeView* tree) : tree_(tree), store_(nullptr) {}
    pel_tree_if(const pel_tree_if&) = delete;
    pel_tree_if& operator=(const pel_tree_if&) = delete;
    // Empties the store; the store itself stays with the view.
    virtual ~pel_tree_if();

    // Builds the view, or only clears it when the store already exists.
    virtual void init_tree() = 0;
    virtual void clear();

    // Each throws std::logic_error while it is null (the store until
    // init_tree has run).
    GtkTreeView* get_tree() const;
    GtkTreeStore* get_store() const;

    // With resizable set, the column is grow-only and resizable; otherwise it
    // keeps GTK's defaults.
    GtkTreeViewColumn* add_column(const char* title, bool resizable);

    // A mode other than PANGO_ELLIPSIZE_NONE makes the renderer ellipsize and
    // expand; only text renderers have the ellipsize properties.
    GtkCellRenderer* add_attribute(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column,
                                   const char* attribute, PangoEllipsizeMode ellipsize);
    GtkCellRenderer* add_text_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode ellipsize);
    GtkCellRenderer* add_markup_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode ellipsize);
    GtkCellRenderer* add_pixbuf_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode ellipsize);
    GtkCellRenderer* add_toggle_attribute(GtkTreeViewColumn* column, int model_column, PangoEllipsizeMode ellipsize);

protected:
    GtkTreeView* tree_;
    GtkTreeStore* store_;
};

} // namespace pel
