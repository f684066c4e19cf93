#include "base/paused_sort.h"

namespace pel {

paused_sort_t::paused_sort_t() : resume_([this] { resume(); }) {}

void paused_sort_t::pause(GtkTreeSortable* model) {
    gint column = 0;
    GtkSortType order = GTK_SORT_ASCENDING;
    if (!gtk_tree_sortable_get_sort_column_id(model, &column, &order))
        return;
    model_ = model;
    column_ = column;
    order_ = order;
    gtk_tree_sortable_set_sort_column_id(model_, GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, order);
    resume_.ask();
}

void paused_sort_t::resume() {
    gint column = 0;
    GtkSortType order = GTK_SORT_ASCENDING;
    gtk_tree_sortable_get_sort_column_id(model_, &column, &order);
    // A sort chosen meanwhile (a click on a header) is the person's latest
    // word: it stays.
    if (column == GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID)
        gtk_tree_sortable_set_sort_column_id(model_, column_, order_);
}

} // namespace pel
