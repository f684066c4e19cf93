#pragma once
// The sort a person chose for a list by a column header, held back while a
// batch of rows goes in and put back once after it.
//
// A sorted GtkTreeStore puts each new row in its place as it comes: a walk
// over its neighbours and a reordering of the whole level, for every row.
// Held back, the batch's rows go in at the end, and one sort at the end of
// the GTK thread's turn (after_turn_t) puts them all in place before the
// list is drawn: the person sees the list sorted as before, by the column
// and in the order they chose. A read that depends on the order of the rows
// settles the sort first.
//
// GTK thread only.
#include <gtk/gtk.h>

#include "base/after_turn.h"

namespace pel {

class paused_sort_t {
public:
    paused_sort_t();
    paused_sort_t(const paused_sort_t&) = delete;
    paused_sort_t& operator=(const paused_sort_t&) = delete;

    // Holds the model's sort back until the end of the turn; nothing
    // happens when the model is not sorted (or already held back). One
    // object serves one model, which must outlive it.
    void pause(GtkTreeSortable* model);
    // Puts a held-back sort back now.
    void settle() { resume_.run_now(); }

private:
    void resume();

    GtkTreeSortable* model_ = nullptr;
    gint column_ = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
    GtkSortType order_ = GTK_SORT_ASCENDING;
    after_turn_t resume_;
};

} // namespace pel
