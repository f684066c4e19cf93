/*
 * Checks pel::paused_sort_t on a tree store whose view column sorts by text. Each pause turns
 * sorting off while rows go in. After the main loop goes idle, or at once on settle, the list is
 * sorted a single time. The column and order used are those the person last picked with the
 * header. sorted_list_t counts rows-reordered signals, so a sort of the whole list can be counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paused_sort.h"
#include "gtk_test_support.h"
#include "main_loop_runner.h"

namespace {

// A list of texts under a view whose one column sorts by them, as a person
// sorts it by clicking the header.
struct sorted_list_t {
    sorted_list_t() : store(gtk_tree_store_new(1, G_TYPE_STRING)), view(gtk_tree_view_new()) {
        // The view is never placed in a window, so it is sunk and owned here. The store is dropped
        // after set_model, which leaves the view holding it, so one unref in the destructor frees
        // both.
        g_object_ref_sink(view);
        gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
        g_object_unref(store);
        column = gtk_tree_view_column_new_with_attributes("File", gtk_cell_renderer_text_new(), "text", 0, nullptr);
        // With sort id 0, clicking the header sorts by the text column.
        gtk_tree_view_column_set_sort_column_id(column, 0);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
        // The unary + turns the captureless lambda into a plain function pointer, as G_CALLBACK
        // needs. The counter is bumped once for each reorder of the whole list.
        g_signal_connect(store, "rows-reordered",
                         G_CALLBACK(+[](GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer, gpointer count) {
                             ++*static_cast<int*>(count);
                         }),
                         &reorders);
    }
    ~sorted_list_t() { g_object_unref(view); }
    sorted_list_t(const sorted_list_t&) = delete;
    sorted_list_t& operator=(const sorted_list_t&) = delete;

    GtkTreeSortable* sortable() const { return GTK_TREE_SORTABLE(store); }
    // Appends a top-level row (position -1) with text in column 0.
    void add(const char* text) { gtk_tree_store_insert_with_values(store, nullptr, nullptr, -1, 0, text, -1); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        GtkTreeModel* m = GTK_TREE_MODEL(store);
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar* text = nullptr;
            gtk_tree_model_get(m, &it, 0, &text, -1);
            out.push_back(text ? text : "");
            g_free(text);
        }
        return out;
    }
    gint sort_column() const {
        gint id = 0;
        gtk_tree_sortable_get_sort_column_id(sortable(), &id, nullptr);
        return id;
    }
    GtkSortType sort_order() const {
        GtkSortType order = GTK_SORT_ASCENDING;
        gtk_tree_sortable_get_sort_column_id(sortable(), nullptr, &order);
        return order;
    }

    GtkTreeStore* store;
    GtkWidget* view;
    GtkTreeViewColumn* column;
    int reorders = 0;
};

TEST(PausedSort, ABatchIntoASortedListIsSortedOnceWithThePersonsColumnAndOrder) {
    REQUIRE_GTK();
    sorted_list_t list;
    for (const char* t : {"b", "d"})
        list.add(t);
    // Two clicks on the header: descending.
    gtk_tree_view_column_clicked(list.column);
    gtk_tree_view_column_clicked(list.column);
    ASSERT_EQ(GTK_SORT_DESCENDING, list.sort_order());
    // Reset so that only sorts made during the batch are counted.
    list.reorders = 0;

    pel::paused_sort_t sort;
    for (const char* t : {"a", "e", "c"}) {
        // Pausing before each add shows that repeated pauses still lead to one sort of the batch.
        sort.pause(list.sortable());
        list.add(t);
    }
    ASSERT_TRUE(kavex_test::run_until_idle());
    EXPECT_EQ((std::vector<std::string>{"e", "d", "c", "b", "a"}), list.texts());
    EXPECT_EQ(1, list.reorders) << "one sort for the batch";
    EXPECT_EQ(0, list.sort_column());
    EXPECT_EQ(GTK_SORT_DESCENDING, list.sort_order());
    EXPECT_TRUE(gtk_tree_view_column_get_sort_indicator(list.column));
    EXPECT_EQ(GTK_SORT_DESCENDING, gtk_tree_view_column_get_sort_order(list.column));
}

// Nobody clicked a header at first, so after the pause the list keeps its insertion order and the
// unsorted column id. Later a click sorts ascending, and settle sorts at once without waiting for
// idle, so "0" comes before "a".
TEST(PausedSort, SettleSortsAtOnceAndAnUnsortedListStaysAsItCame) {
    REQUIRE_GTK();
    sorted_list_t list;
    pel::paused_sort_t sort;
    sort.pause(list.sortable());
    list.add("b");
    list.add("a");
    ASSERT_TRUE(kavex_test::run_until_idle());
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), list.texts()) << "nobody sorted it";
    EXPECT_EQ(GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, list.sort_column());

    gtk_tree_view_column_clicked(list.column);
    sort.pause(list.sortable());
    list.add("0");
    sort.settle();
    EXPECT_EQ((std::vector<std::string>{"0", "a", "b"}), list.texts());
    EXPECT_EQ(0, list.sort_column());
}

TEST(PausedSort, AHeaderClickedMeanwhileIsThePersonsLatestWord) {
    REQUIRE_GTK();
    sorted_list_t list;
    GtkTreeViewColumn* second =
        gtk_tree_view_column_new_with_attributes("Copy", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list.view), second);
    // A sort function that calls every pair equal is enough: only which column wins is checked,
    // not the order.
    gtk_tree_sortable_set_sort_func(
        list.sortable(), 1, [](GtkTreeModel*, GtkTreeIter*, GtkTreeIter*, gpointer) -> gint { return 0; }, nullptr,
        nullptr);
    gtk_tree_view_column_set_sort_column_id(second, 1);
    gtk_tree_view_column_clicked(list.column);

    pel::paused_sort_t sort;
    sort.pause(list.sortable());
    // The click comes while sorting is paused. After idle, column 1 and its indicator must remain
    // rather than the column saved at the pause.
    gtk_tree_view_column_clicked(second);
    ASSERT_TRUE(kavex_test::run_until_idle());
    EXPECT_EQ(1, list.sort_column());
    EXPECT_FALSE(gtk_tree_view_column_get_sort_indicator(list.column));
    EXPECT_TRUE(gtk_tree_view_column_get_sort_indicator(second));
}

} // namespace
