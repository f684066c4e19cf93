/*
 * Tests pel::pathes_view_t, which ties a tree view, an editable combo and open, plus and minus
 * buttons into an editor for a list of paths. The fixture builds those widgets in a test window,
 * hands them to the view and shows the window. Each test then drives the view through set(),
 * button clicks or typing in the entry. It reads back the tree's rows, the selection, the combo's
 * items and get(). When no real path is present, the tree shows a single translated placeholder
 * row.
 */
#include <gtest/gtest.h>

#include <libintl.h>

#include <string>
#include <vector>

#include "test_window.h"
#include "windows/pathes_view.h"
#include "tree_rows.h"

namespace {

typedef std::vector<std::string> list_t;

class PathesView : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        tree = GTK_TREE_VIEW(w.add(gtk_tree_view_new(), true));
        combo = w.add(gtk_combo_box_entry_new_text());
        GtkWidget* open = w.add(gtk_button_new_with_label("open"));
        plus = w.add(gtk_button_new_with_label("+"));
        minus = w.add(gtk_button_new_with_label("-"));
        // The view is built only after every widget it takes exists; TearDown drops it before the
        // fixture's window goes.
        view.reset(new pel::pathes_view_t(tree, GTK_COMBO_BOX_ENTRY(combo), GTK_BUTTON(open), GTK_BUTTON(plus),
                                          GTK_BUTTON(minus)));
        w.show();
    }
    void TearDown() override { view.reset(); }

    // Every row as shown, the placeholder included.
    list_t rows() const { return kavex_test::column_texts(gtk_tree_view_get_model(tree), 0); }
    GtkTreeSelection* selection() const { return gtk_tree_view_get_selection(tree); }
    // Gives -1 both when the tree allows no selection and when nothing is selected; otherwise the
    // row's top-level index, e.g. 1 for "/b" after set({"/a", "/b"}).
    int selected_row() const {
        GtkTreeModel* model = nullptr;
        GtkTreeIter iter;
        if (gtk_tree_selection_get_mode(selection()) == GTK_SELECTION_NONE ||
            !gtk_tree_selection_get_selected(selection(), &model, &iter))
            return -1;
        GtkTreePath* p = gtk_tree_model_get_path(model, &iter);
        const int row = gtk_tree_path_get_indices(p)[0];
        gtk_tree_path_free(p);
        return row;
    }
    // Writes into the combo's child entry as a user typing would; the view is expected to copy
    // that text into the selected row.
    void type(const char* text) { gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), text); }
    std::vector<std::string> offered() const {
        return kavex_test::column_texts(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), 0);
    }

    // Looked up through gettext as the view does, so the comparison holds under any translation.
    const std::string placeholder = gettext("Excluded paths are not specified.");
    test_window_t w;
    GtkTreeView* tree = nullptr;
    GtkWidget* combo = nullptr;
    GtkWidget* plus = nullptr;
    GtkWidget* minus = nullptr;
    std::unique_ptr<pel::pathes_view_t> view;
};

TEST_F(PathesView, AnEmptyOrBlankListShowsThePlaceholderThatCannotBeSelected) {
    EXPECT_TRUE(rows().empty()) << "nothing before the first set";
    // The second list holds only blanks; trimmed, each item is empty, so the list counts as empty
    // just as the first one does.
    for (const list_t& items : {list_t{}, list_t{"  ", "", "\t"}}) {
        view->set(items);
        EXPECT_EQ(list_t{placeholder}, rows());
        EXPECT_TRUE(view->get().empty());
        // Trying to select the placeholder must leave the selection empty.
        gtk_tree_selection_select_path(selection(), gtk_tree_path_new_first());
        EXPECT_EQ(-1, selected_row());
    }
}

TEST_F(PathesView, ItemsAreTrimmedAndOfferedTrimmed) {
    view->set({"  /var/log ", "/srv"});
    EXPECT_EQ((list_t{"/var/log", "/srv"}), view->get());
    EXPECT_EQ((list_t{"/var/log", "/srv"}), offered());
    EXPECT_EQ(view->get_treeview(), tree);
}

TEST_F(PathesView, PlusOnThePlaceholderAddsARowThatTypingFills) {
    view->set({});
    gtk_button_clicked(GTK_BUTTON(plus));
    EXPECT_EQ(list_t{""}, rows());
    EXPECT_EQ(0, selected_row());
    EXPECT_TRUE(gtk_widget_get_sensitive(combo));
    EXPECT_TRUE(view->get().empty()) << "a blank row is not returned";

    // Plus again selects the empty row instead of adding another.
    gtk_button_clicked(GTK_BUTTON(plus));
    EXPECT_EQ(list_t{""}, rows());

    type("/opt/data");
    EXPECT_EQ(list_t{"/opt/data"}, view->get());
}

TEST_F(PathesView, MinusSelectsTheRowBeforeAndTheLastRowBringsThePlaceholderBack) {
    view->set({"/a", "/b"});
    EXPECT_EQ(1, selected_row()) << "the last added row is selected";
    gtk_button_clicked(GTK_BUTTON(minus));
    EXPECT_EQ(list_t{"/a"}, rows());
    EXPECT_EQ(0, selected_row());
    gtk_button_clicked(GTK_BUTTON(minus));
    EXPECT_EQ(list_t{placeholder}, rows());
    EXPECT_EQ(-1, selected_row());
    // Minus with only the placeholder left changes nothing and removes no row.
    gtk_button_clicked(GTK_BUTTON(minus));
    EXPECT_EQ(list_t{placeholder}, rows());
}

TEST_F(PathesView, SelectingARowShowsItInTheEntry) {
    view->set({"/a", "/b"});
    gtk_tree_selection_select_path(selection(), gtk_tree_path_new_first());
    gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(combo));
    EXPECT_STREQ("/a", text);
    g_free(text);
    EXPECT_EQ((list_t{"/a", "/b"}), view->get()) << "showing a row does not write it";
}

} // namespace
