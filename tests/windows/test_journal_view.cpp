// The journal's table: a whole journal at once gives the rows of adding its
// records one after another.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/gtk_test_support.h"
#include "windows/journal_view.h"

namespace {

// A tree view that is in no window; it outlives the table on it.
struct owned_view_t {
    owned_view_t() : view(GTK_TREE_VIEW(g_object_ref_sink(gtk_tree_view_new()))) {}
    ~owned_view_t() { g_object_unref(view); }
    owned_view_t(const owned_view_t&) = delete;
    owned_view_t& operator=(const owned_view_t&) = delete;
    GtkTreeView* view;
};

// A table whose clock moves a second at each stamp.
struct table_t {
    table_t() : journal(owned.view, [this] { return ++now; }) {}

    time_t now = 1700000000;
    owned_view_t owned;
    pel::journal_view_t journal;
};

} // namespace

TEST(JournalView, AWholeJournalGivesTheRowsOfAddingItsRecordsInTurn) {
    REQUIRE_GTK();
    setlocale(LC_TIME, "C");
    std::vector<pel::message_t> messages;
    for (int i = 0; i < 50; ++i)
        messages.emplace_back(pel::notify::info, i % 2 ? "Scanner" : "Warlin Guard", "record " + std::to_string(i));
    for (bool rows_before : {false, true}) {
        table_t one_by_one, at_once;
        if (rows_before) {
            one_by_one.journal.add(pel::message_t(pel::notify::errors, "Pelmora", "earlier"));
            at_once.journal.add(pel::message_t(pel::notify::errors, "Pelmora", "earlier"));
        }
        for (const pel::message_t& m : messages)
            one_by_one.journal.add(m);
        at_once.journal.add_all(messages);
        EXPECT_EQ(one_by_one.journal.get_report(), at_once.journal.get_report());
        EXPECT_NE(nullptr, gtk_tree_view_get_model(at_once.owned.view));
    }
    table_t empty;
    empty.journal.add_all({});
    EXPECT_EQ("", empty.journal.get_report());
}
