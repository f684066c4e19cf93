#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include "base/temp_dir.h"
#include "test_window.h"
#include "windows/list_editor.h"

namespace {

typedef std::vector<std::string> list_t;

class ListEditor : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        make_user_data_dir();
        view = GTK_TREE_VIEW(w.add(gtk_tree_view_new(), true));
        editor.reset(new pel::list_editor_t(view));
        editor->on_changed.connect([this] { ++changes; });
        editor->on_popup.connect([this](pel::list_editor_t* e) {
            ++popups;
            EXPECT_EQ(editor.get(), e);
            selected_at_popup = selected();
        });
        w.show();
    }
    void TearDown() override { editor.reset(); }

    GtkTreeSelection* selection() const { return gtk_tree_view_get_selection(view); }

    void select_only(const std::vector<int>& rows) {
        gtk_tree_selection_unselect_all(selection());
        for (int r : rows) {
            GtkTreePath* p = gtk_tree_path_new_from_indices(r, -1);
            gtk_tree_selection_select_path(selection(), p);
            gtk_tree_path_free(p);
        }
    }

    std::vector<int> selected() const {
        std::vector<int> out;
        GList* rows = gtk_tree_selection_get_selected_rows(selection(), nullptr);
        for (GList* r = rows; r; r = r->next) {
            out.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data))[0]);
            gtk_tree_path_free(static_cast<GtkTreePath*>(r->data));
        }
        g_list_free(rows);
        return out;
    }

    void edit(const char* row, const char* text) {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(view, 0)));
        g_signal_emit_by_name(cells->data, "edited", row, text);
        g_list_free(cells);
    }

    void press_delete() {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
        event->key.keyval = GDK_Delete;
        gboolean handled = FALSE;
        g_signal_emit_by_name(view, "key-press-event", event, &handled);
        gdk_event_free(event);
    }

    // A press and a release of the right button over the given row.
    void right_click(int row) {
        GdkRectangle cell;
        GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_get_cell_area(view, p, gtk_tree_view_get_column(view, 0), &cell);
        gtk_tree_path_free(p);
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view)));
            event->button.button = 3;
            event->button.x = cell.x + 5;
            event->button.y = cell.y + cell.height / 2;
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        pump_events();
    }

    test_window_t w;
    GtkTreeView* view = nullptr;
    std::unique_ptr<pel::list_editor_t> editor;
    int changes = 0;
    int popups = 0;
    std::vector<int> selected_at_popup;
    temp_dir_t tmp;
};

TEST_F(ListEditor, SetListSkipsEmptyItemsKeepsDuplicatesAndReportsNothing) {
    editor->set_list({"/home", "", "/tmp", "/home"});
    EXPECT_EQ((list_t{"/home", "/tmp", "/home"}), editor->get_list());
    EXPECT_EQ(0, changes);
    editor->set_list({});
    EXPECT_TRUE(editor->get_list().empty());
}

TEST_F(ListEditor, DeleteRemovesOnlyUnprotectedSelectedRowsAndSelectsTheRowBefore) {
    editor->set_list({"/a", "/proc", "/b", "/c"});
    select_only({1, 2, 3});
    EXPECT_EQ(2, editor->number_of_selected());
    press_delete();
    EXPECT_EQ((list_t{"/a", "/proc"}), editor->get_list());
    EXPECT_EQ(1, changes);
    EXPECT_EQ((std::vector<int>{1}), selected());

    // Only protected rows selected: Delete still reports, remove() does not.
    select_only({1});
    press_delete();
    EXPECT_EQ(2, changes);
    editor->remove();
    EXPECT_EQ(2, changes);
    EXPECT_EQ((list_t{"/a", "/proc"}), editor->get_list());

    // The first row gone, the row that took its place is selected.
    editor->set_list({"/a", "/b"});
    select_only({0});
    editor->remove();
    EXPECT_EQ(3, changes);
    EXPECT_EQ((list_t{"/b"}), editor->get_list());
    EXPECT_EQ((std::vector<int>{0}), selected());
}

TEST_F(ListEditor, EditingInPlace) {
    struct edit_case_t {
        const char* row;
        const char* text;
        list_t after;
        int reported;
    };
    const edit_case_t cases[] = {
        {"0", "/opt", {"/opt", "/proc", "/dev"}, 1},
        {"1", "/other", {"/home", "/proc", "/dev"}, 1}, // protected: stays
        {"1", "", {"/home", "/dev"}, 1},                // empty text removes, protected or not
        {"0", "", {"/proc", "/dev"}, 1},
        {"7", "/x", {"/home", "/proc", "/dev"}, 0}, // a vanished row
    };
    for (const edit_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " -> '" + c.text + "'");
        editor->set_list({"/home", "/proc", "/dev"});
        changes = 0;
        edit(c.row, c.text);
        EXPECT_EQ(c.after, editor->get_list());
        EXPECT_EQ(c.reported, changes);
    }
}

TEST_F(ListEditor, ChooseNeedsExactlyOneUnprotectedRow) {
    editor->set_list({"/proc", "/a", "/b"});
    for (const std::vector<int>& rows : {std::vector<int>{0}, std::vector<int>{1, 2}, std::vector<int>{0, 1}}) {
        select_only(rows);
        editor->choose(); // would block on a chooser that nobody answers
    }
    EXPECT_EQ((list_t{"/proc", "/a", "/b"}), editor->get_list());
    EXPECT_EQ(0, changes);
}

TEST_F(ListEditor, DroppedUrisAreAppendedInOrderWithOneChange) {
    editor->set_list({"/home"});
    const char* uris = "file:///tmp/one\r\nfile:///tmp/two%20words\r\nfile:///tmp/three\r\n";
    GtkSelectionData data = {};
    data.selection = gdk_atom_intern("XdndSelection", FALSE);
    data.target = gdk_atom_intern("text/uri-list", FALSE);
    data.type = data.target;
    data.format = 8;
    data.display = gdk_display_get_default();
    data.data = reinterpret_cast<guchar*>(const_cast<char*>(uris));
    data.length = gint(strlen(uris));
    GdkDragContext* context = gdk_drag_context_new();
    context->protocol = GDK_DRAG_PROTO_NONE;
    context->action = GDK_ACTION_COPY;
    g_signal_emit_by_name(view, "drag-data-received", context, 0, 0, &data, 0u, 0u);
    g_object_unref(context);
    EXPECT_EQ((list_t{"/home", "/tmp/one", "/tmp/two words", "/tmp/three"}), editor->get_list());
    EXPECT_EQ(1, changes);
}

TEST_F(ListEditor, RightClickRaisesThePopupAndKeepsTheSelectionOfASelectedRow) {
    editor->set_list({"/a", "/b", "/c"});
    select_only({0, 1});
    right_click(2);
    EXPECT_EQ(1, popups);

    select_only({0, 1});
    right_click(1);
    EXPECT_EQ(2, popups);
    EXPECT_EQ((std::vector<int>{0, 1}), selected_at_popup);
    EXPECT_EQ(0, changes);
}

} // namespace
