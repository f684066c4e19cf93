#pragma once
// Base of the tree-view wrappers: the view, the store the derived class
// creates in init_tree, and one-line helpers to add columns and renderers
// bound to model columns.
#include <gtk/gtk.h>

#include <functional>
#include <string>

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

    // Makes the store a list of one text column, shown under the title with
    // the middle of long texts left out; returns the column's renderer.
    GtkCellRenderer* init_text_list(const char* title);

    // Unchecked, for use once init_tree has run.
    GtkTreeSelection* selection() const { return gtk_tree_view_get_selection(tree_); }
    GtkTreeModel* model() const { return GTK_TREE_MODEL(store_); }
    // The text in a string column of the row; empty where it holds none.
    std::string text_of(GtkTreeIter* iter, int model_column = 0) const;

    // The right button over a list of records with report lines below them,
    // pressed or released; true where the event is taken. Report lines take
    // it and give nothing. A release over a selected record opens the menu;
    // a press over one is taken, since it would reduce a multiple selection
    // to that record before the menu opens.
    bool on_right_button(const GdkEventButton* event, const std::function<void()>& open_menu) const;

protected:
    GtkTreeView* tree_;
    GtkTreeStore* store_;
};

} // namespace pel
