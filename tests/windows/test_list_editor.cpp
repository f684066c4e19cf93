#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include "base/chooser_user.h"
#include "base/display_name.h"
#include "base/dialog_answer.h"
#include "base/temp_dir.h"
#include "test_window.h"
#include "windows/list_editor.h"

namespace {

typedef std::vector<std::string> list_t;

// Answers the next file chooser the code under test opens. The chooser runs
// its own modal loop, so the answer comes from a source of the default main
// context installed before the call: it finds the chooser among the top-level
// windows, waits until the chooser has listed the folder it opened at, asks
// it for `path` (none: leaves it as it opened), waits until the chooser
// really holds that path (a folder is selected once its parent is listed)
// and then responds. When that does not happen within a generous bound it
// cancels, so the test fails instead of hanging.
class chooser_answer_t {
public:
    // Waits, before answering, until the chooser shows `expected_folder` when
    // one is given.
    chooser_answer_t(const std::string& path, gint response, const std::string& expected_folder = "")
        : path_(path), expected_folder_(expected_folder), response_(response) {
        deadline_ = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        source_ = g_timeout_add(20, &chooser_answer_t::tick, this);
    }
    ~chooser_answer_t() {
        if (source_)
            g_source_remove(source_);
    }
    chooser_answer_t(const chooser_answer_t&) = delete;
    chooser_answer_t& operator=(const chooser_answer_t&) = delete;

    bool answered() const { return answered_; }
    bool timed_out() const { return timed_out_; }
    // What the chooser showed when it was found.
    std::string title;
    // The folder it showed before it was given the path.
    std::string folder;
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;

private:
    static std::string filename_of(GtkFileChooser* chooser) {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        std::string out = name ? name : "";
        g_free(name);
        return out;
    }

    static GtkWidget* find_chooser() {
        return shown_window([](gpointer w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    }

    static gboolean tick(gpointer data) {
        chooser_answer_t* self = static_cast<chooser_answer_t*>(data);
        GtkWidget* dialog = find_chooser();
        if (!dialog)
            return self->give_up_if_late();
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (!self->found_) {
            // A chooser given a path opens its folder once it has looked the
            // folder up: until then it has none (and, given no path, it shows
            // the recently used files, which have no folder at all). A path
            // given while it still lists that folder may be lost when the
            // listing ends (see folder_listed).
            if (!folder_listed(chooser))
                return self->cancel_if_late(dialog);
            gchar* folder = gtk_file_chooser_get_current_folder(chooser);
            self->folder = folder ? folder : "";
            g_free(folder);
            if (self->folder != self->expected_folder_ && !self->expected_folder_.empty())
                return self->cancel_if_late(dialog);
            self->found_ = true;
            self->title = gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
            self->action = gtk_file_chooser_get_action(chooser);
            if (!self->path_.empty())
                gtk_file_chooser_set_filename(chooser, self->path_.c_str());
        }
        if (!self->path_.empty() && filename_of(chooser) != self->path_)
            return self->cancel_if_late(dialog);
        if (!path_bar_done(chooser))
            return self->cancel_if_late(dialog);
        gtk_dialog_response(GTK_DIALOG(dialog), self->response_);
        self->answered_ = true;
        self->source_ = 0;
        return FALSE;
    }

    gboolean cancel_if_late(GtkWidget* dialog) {
        if (g_get_monotonic_time() < deadline_)
            return TRUE;
        timed_out_ = true;
        source_ = 0;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return FALSE;
    }

    gboolean give_up_if_late() {
        if (g_get_monotonic_time() < deadline_)
            return TRUE;
        timed_out_ = true;
        source_ = 0;
        return FALSE;
    }

    std::string path_;
    std::string expected_folder_;
    gint response_;
    gint64 deadline_;
    guint source_ = 0;
    bool found_ = false;
    bool answered_ = false;
    bool timed_out_ = false;
};

// Drops a text/uri-list on the view, as a file manager does.
void drop_uris(GtkTreeView* view, const char* uris) {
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
}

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
        // The view lays its rows out when idle: let it, so the cell is where
        // the row is drawn.
        pump_events();
        GdkRectangle cell;
        GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_get_cell_area(view, p, gtk_tree_view_get_column(view, 0), &cell);
        gtk_tree_path_free(p);
        const int x = cell.x + 5, y = cell.y + cell.height / 2;
        ASSERT_EQ(row, row_at(x, y)) << "the click would miss the row";
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view)));
            event->button.button = 3;
            event->button.x = x;
            event->button.y = y;
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        pump_events();
    }

    // The text the row shows.
    std::string shown_text(int index) {
        pump_events();
        GtkTreeIter row;
        if (!gtk_tree_model_iter_nth_child(gtk_tree_view_get_model(view), &row, nullptr, index))
            return "(no row)";
        GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
        gtk_tree_view_column_cell_set_cell_data(column, gtk_tree_view_get_model(view), &row, FALSE, FALSE);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        gchar* text = nullptr;
        g_object_get(cells->data, "text", &text, nullptr);
        g_list_free(cells);
        const std::string out = text ? text : "";
        g_free(text);
        return out;
    }

    int row_at(int x, int y) const {
        GtkTreePath* at = nullptr;
        if (!gtk_tree_view_get_path_at_pos(view, x, y, &at, nullptr, nullptr, nullptr) || !at)
            return -1;
        const int row = gtk_tree_path_get_indices(at)[0];
        gtk_tree_path_free(at);
        return row;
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
        {"0", "/opt", {"/opt", "/proc", "/dev"}, 1}, {"1", "/other", {"/home", "/proc", "/dev"}, 1}, // protected: stays
        {"1", "", {"/home", "/proc", "/dev"}, 1}, // protected: stays, emptied too
        {"2", "", {"/home", "/proc", "/dev"}, 1},    {"0", "", {"/proc", "/dev"}, 1},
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

// A path of the settings in bytes that are no text: shown as the result
// lists show paths, its bytes as codes, and edited as it is shown: the
// codes the person leaves stand for the bytes, in a path left as it was
// and in one changed around them.
TEST_F(ListEditor, APathInAnyBytesIsShownByItsCodesAndEditedAsShown) {
    const std::string latin1 = "/srv/caf\xe9 cr\xe8me";
    const std::string shown = "/srv/caf\\xe9 cr\\xe8me";
    const struct {
        const char* what;
        std::string text;
        list_t after;
    } cases[] = {
        {"left as shown", shown, {"/home", latin1}},
        {"changed around its codes",
         "/srv/caf\\xe9 cr\\xe8me br\\xfbl\\xe9e",
         {"/home",
          "/srv/caf\xe9 cr\xe8me br\xfbl\xe9"
          "e"}},
        {"changed", "/srv/cafe", {"/home", "/srv/cafe"}},
        {"given a blank at its end", "/srv/cafe\\x20", {"/home", "/srv/cafe "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editor->set_list({"/home", latin1});
        EXPECT_EQ(shown, shown_text(1));
        edit("1", c.text.c_str());
        EXPECT_EQ(c.after, editor->get_list());
    }
}

// Paths a person would read as one are told apart on the rows, and the one
// that may be removed beside the fixed "/proc" can be edited and removed.
TEST_F(ListEditor, PathsThatDifferLookDifferentAndEachIsEditedAsItself) {
    const list_t paths = {"/proc",
                          "/proc ",
                          "/srv/a ",
                          "/srv/a",
                          "/srv/a\xff",
                          "/srv/a\xfe",
                          "/srv/invoice\u202efdp.exe",
                          "/srv/invoiceexe.pdf",
                          "/srv/a\u200bb",
                          "/srv/ab",
                          "/srv/cafe\u0301",
                          "/srv/caf\u00e9",
                          "/srv/a\u00a0",
                          "/srv/a\r"};
    editor->set_list(paths);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string text = shown_text(static_cast<int>(i));
        EXPECT_EQ(pel_utils::display_path(paths[i]), text) << paths[i];
        EXPECT_TRUE(seen.insert(text).second) << paths[i] << " looks like another: " << text;
    }
    // The row "/proc " is no fixed one: edited in place as shown, it stays
    // itself; emptied, it goes, and "/proc" stays.
    edit("1", shown_text(1).c_str());
    EXPECT_EQ(paths, editor->get_list());
    edit("1", "");
    list_t left = paths;
    left.erase(left.begin() + 1);
    EXPECT_EQ(left, editor->get_list());
    select_only({0});
    editor->remove();
    EXPECT_EQ(left, editor->get_list());
}

TEST_F(ListEditor, AListShownAnewHasNothingSelected) {
    select_only({});
    editor->set_list({"/home", "/proc", "/dev", "/srv"});
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(0, editor->number_of_selected());
    editor->set_list({"/home", "/srv"});
    EXPECT_TRUE(selected().empty());
}

TEST_F(ListEditor, ChooseNeedsExactlyOneUnprotectedRow) {
    editor->set_list({"/proc", "/a", "/b"});
    for (const std::vector<int>& rows : {std::vector<int>{0}, std::vector<int>{1, 2}, std::vector<int>{0, 1}}) {
        select_only(rows);
        chooser_answer_t answer("", GTK_RESPONSE_CANCEL); // no chooser should open
        editor->choose();
        EXPECT_FALSE(answer.answered());
    }
    EXPECT_EQ((list_t{"/proc", "/a", "/b"}), editor->get_list());
    EXPECT_EQ(0, changes);
}

TEST_F(ListEditor, DroppedUrisAreAppendedInOrderWithOneChange) {
    editor->set_list({"/home"});
    drop_uris(view, "file:///tmp/one\r\nfile:///tmp/two%20words\r\nfile:///tmp/three\r\n");
    EXPECT_EQ((list_t{"/home", "/tmp/one", "/tmp/two words", "/tmp/three"}), editor->get_list());
    EXPECT_EQ(1, changes);
}

// A dropped address that names no file is left out, and a box says which
// and why: no other name is taken in its place.
TEST_F(ListEditor, DroppedAddressesThatNameNoFileAreLeftOutAndTold) {
    editor->set_list({"/home"});
    drop_uris(view, "file:///tmp/one\r\nfile:///tmp/a%zzb\r\nfile://host/tmp/x\r\nfile:///tmp/a%00b\r\n");
    EXPECT_EQ((list_t{"/home", "/tmp/one"}), editor->get_list());
    EXPECT_EQ(1, changes);
    GtkWidget* box = shown_window(is_message_dialog);
    ASSERT_NE(nullptr, box);
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    const std::string told = text ? text : "";
    g_free(text);
    gtk_widget_destroy(box);
    for (const char* line : {"file:///tmp/a%zzb - \"%zz\" is no escape", "file://host/tmp/x - only a file:///",
                             "file:///tmp/a%00b - \"%00\" stands for a zero byte"})
        EXPECT_NE(std::string::npos, told.find(line)) << line << "\nnot in:\n" << told;
}

TEST_F(ListEditor, RightClickOnAnUnselectedRowSelectsOnlyItBeforeThePopup) {
    editor->set_list({"/a", "/b", "/c"});
    select_only({0, 1});
    right_click(2);
    EXPECT_EQ(1, popups);
    EXPECT_EQ((std::vector<int>{2}), selected_at_popup);
    EXPECT_EQ((std::vector<int>{2}), selected());
    EXPECT_EQ(0, changes);
}

TEST_F(ListEditor, RightClickOnARowOfAMultipleSelectionKeepsTheSelection) {
    editor->set_list({"/a", "/b", "/c"});
    select_only({0, 1});
    right_click(1);
    EXPECT_EQ(1, popups);
    EXPECT_EQ((std::vector<int>{0, 1}), selected_at_popup);
    EXPECT_EQ((std::vector<int>{0, 1}), selected());
    EXPECT_EQ(0, changes);
}

TEST_F(ListEditor, AddAppendsTheChosenDirectoryAloneSelectedWithOneChange) {
    const std::string dir = tmp / "chosen";
    g_mkdir(dir.c_str(), 0700);
    editor->set_list({"/home", "/tmp"});
    select_only({0, 1});
    {
        chooser_answer_t answer(dir, GTK_RESPONSE_ACCEPT);
        editor->add();
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ("Open directory", answer.title);
        EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, answer.action);
    }
    EXPECT_EQ((list_t{"/home", "/tmp", dir}), editor->get_list());
    EXPECT_EQ((std::vector<int>{2}), selected());
    EXPECT_EQ(1, changes);

    // The same directory again: a second row.
    {
        chooser_answer_t answer(dir, GTK_RESPONSE_ACCEPT);
        editor->add();
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ((list_t{"/home", "/tmp", dir, dir}), editor->get_list());
    EXPECT_EQ(2, changes);
}

TEST_F(ListEditor, ChooseReplacesTheSelectedRowWithTheChosenDirectory) {
    const std::string old_parent = tmp / "old";
    const std::string old_dir = old_parent + "/dir";
    const std::string new_dir = tmp / "new";
    g_mkdir(old_parent.c_str(), 0700);
    g_mkdir(old_dir.c_str(), 0700);
    g_mkdir(new_dir.c_str(), 0700);
    editor->set_list({"/home", old_dir, "/proc"});
    select_only({1});
    {
        // It opens on the row's own path.
        chooser_answer_t answer(new_dir, GTK_RESPONSE_ACCEPT, old_parent);
        editor->choose();
        ASSERT_TRUE(answer.answered()) << "the chooser showed " << answer.folder;
        EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, answer.action);
    }
    EXPECT_EQ((list_t{"/home", new_dir, "/proc"}), editor->get_list());
    EXPECT_EQ((std::vector<int>{1}), selected());
    EXPECT_EQ(1, changes);

    // Choosing the row's own path again is no change.
    {
        chooser_answer_t answer(new_dir, GTK_RESPONSE_ACCEPT);
        editor->choose();
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ((list_t{"/home", new_dir, "/proc"}), editor->get_list());
    EXPECT_EQ(1, changes);
}

TEST_F(ListEditor, CancelledChooserChangesNothing) {
    const std::string dir = tmp / "unused";
    g_mkdir(dir.c_str(), 0700);
    editor->set_list({"/home", "/tmp"});
    select_only({1});
    for (bool choosing : {false, true}) {
        SCOPED_TRACE(choosing ? "choose" : "add");
        chooser_answer_t answer(dir, GTK_RESPONSE_CANCEL);
        if (choosing)
            editor->choose();
        else
            editor->add();
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ((list_t{"/home", "/tmp"}), editor->get_list());
        EXPECT_EQ((std::vector<int>{1}), selected());
        EXPECT_EQ(0, changes);
    }
}

} // namespace
