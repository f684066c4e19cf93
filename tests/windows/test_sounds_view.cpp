// The sounds page: nine kinds in type order, items read and written back,
// the map the player and the pop-up read, the master check boxes, the file
// entry, Open and Play.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/chooser_user.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "log_capture.h"
#include "sounds_page.h"
#include "tree_rows.h"

using kavex_test::log_capture;
using kavex_test::sound_env_t;
using kavex_test::sounds_page_t;

namespace {

typedef std::vector<std::string> items_t;

class SoundsView : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        page.reset(new sounds_page_t);
        changes = page->binding->sig_value_changed.connect([this] { ++changed; });
    }

    GtkTreeModel* model() const { return gtk_tree_view_get_model(page->tree); }
    // Selecting a row is what makes the page show that row's file in the entry.
    void select(int row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(page->tree), path);
        gtk_tree_path_free(path);
    }
    // Clicks the check box of a row in a view column ("Notify" 1, "Sound" 2).
    void tick(int view_column, int row) {
        // The first cell of the view column is its toggle renderer, and emitting "toggled" with
        // the row's path string acts like a click on it.
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(page->tree, view_column)));
        const std::string path = std::to_string(row);
        g_signal_emit_by_name(cells->data, "toggled", path.c_str());
        g_list_free(cells);
    }
    std::vector<std::string> combo_items() const {
        return kavex_test::column_texts(gtk_combo_box_get_model(GTK_COMBO_BOX(page->entry)), 0);
    }

    std::unique_ptr<sounds_page_t> page;
    int changed = 0;
    boost::signals2::scoped_connection changes;
};

// The items of a freshly built page: each of the nine types with its sound and notify off and no
// file, in the fields sound:notify:type:file.
items_t nine_off() {
    items_t items;
    for (int t = 0; t < 9; ++t)
        items.push_back("0:0:" + std::to_string(t) + ":");
    return items;
}

} // namespace

TEST_F(SoundsView, NineKindsWithTheirDescriptionsInTypeOrder) {
    // A new page already has its nine rows, so get() returns nine items and not an empty list.
    EXPECT_EQ(nine_off(), page->view.get());
    const char* names[] = {"Important message", "Scanning finished", "Threat detected", "Failed to check file",
                           "Update required",   "Program launched",  "Errors",          "Info",
                           "File neutralized"};
    EXPECT_EQ(std::vector<std::string>(std::begin(names), std::end(names)), kavex_test::column_texts(model(), 3));
    const char* titles[] = {"", "Notify", "Sound", "File"};
    for (int c = 0; c < 4; ++c)
        EXPECT_STREQ(titles[c], gtk_tree_view_column_get_title(gtk_tree_view_get_column(page->tree, c)));
}

TEST_F(SoundsView, ItemsAreWrittenBackInTypeOrderWhateverCameIn) {
    log_capture log;
    page->view.set({"1:1:8:/snd/z.oga", "garbage", "", "0:1:3:/x.oga", "prefix 1:0:0:/a:b.oga", "1:1:99:/far.oga",
                    "1:1::/no-type.oga", "1:1:99999999999:/big.oga", "0:0:8:/late.oga", "1:1:8:/snd/z.oga"});
    EXPECT_TRUE(log.has(LOG_WARNING, "invalid item garbage"));
    // The two types that do not convert: no digits, and too many.
    std::set<std::string> conversions;
    // Only the two items whose type field fails to convert produce an "invalid item 1:1:" warning;
    // type 99 converts, so it raises none. The text is cut at ".oga" so that nothing written after
    // the file name matters.
    for (const auto& l : log.lines())
        if (l.first == LOG_WARNING && l.second.find("invalid item 1:1:") == 0)
            conversions.insert(l.second.substr(0, l.second.find(".oga")));
    EXPECT_EQ((std::set<std::string>{"invalid item 1:1::/no-type", "invalid item 1:1:99999999999:/big"}), conversions);

    // The map as the items gave it: later items of a kind win, an item with
    // its sound off keeps the file out, an unknown kind gets an entry.
    const pel::sounds_map_t map = page->view.get_sounds_map();
    // Type 8 had three items, and the last one, 1:1:8:/snd/z.oga, wins.
    EXPECT_EQ(std::make_pair(std::string("/snd/z.oga"), true), map.at(pel::notify::file_neutralized));
    // Item 0:1:3:/x.oga has its sound off, so its file stays out, while notify (1) still becomes
    // true.
    EXPECT_EQ(std::make_pair(std::string(), true), map.at(pel::notify::failed_to_check_file));
    EXPECT_EQ(std::make_pair(std::string("/a:b.oga"), false), map.at(pel::notify::important_message));
    EXPECT_EQ(1u, map.count(pel::notify::notify_type(99)));
    // Errors had no item, so there is no entry for it even though its row exists.
    EXPECT_EQ(0u, map.count(pel::notify::errors));

    items_t expected = nine_off();
    expected[0] = "1:0:0:/a:b.oga";
    expected[3] = "0:1:3:/x.oga";
    expected[8] = "1:1:8:/snd/z.oga";
    EXPECT_EQ(expected, page->view.get());
    // The row of type 3 shows its file although its sound is off.
    EXPECT_EQ(std::make_pair(std::string(), true), page->view.get_sounds_map().at(pel::notify::failed_to_check_file));
    // After get(), the map has as many entries as there are rows: nine.
    EXPECT_EQ(9u, page->view.get_sounds_map().size());
    // The first row is selected and its file shown.
    EXPECT_EQ("/a:b.oga", page->entry_text());
}

// An empty list is a separate case: the rows keep the previous items, but the map is cleared.
TEST_F(SoundsView, AnEmptyListLeavesTheRowsAndEmptiesTheMap) {
    page->view.set({"1:1:2:/t.oga"});
    EXPECT_EQ(1u, page->view.get_sounds_map().size());
    page->view.set({});
    EXPECT_TRUE(page->view.get_sounds_map().empty());
    EXPECT_EQ("1:1:2:/t.oga", page->view.get()[2]);
}

TEST_F(SoundsView, MasterBoxShowsMixedRowsAndSetsThemAll) {
    // With only rows 1 and 4 sounding, the master box is active and also shown as inconsistent.
    tick(2, 1);
    tick(2, 4);
    EXPECT_TRUE(gtk_toggle_button_get_active(page->sound_toggle));
    EXPECT_TRUE(gtk_toggle_button_get_inconsistent(page->sound_toggle));
    EXPECT_FALSE(gtk_toggle_button_get_active(page->notify_toggle));
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(page->binding->changed());

    // The box was active, so this first click clears the Sound column on every row, and the second
    // click sets it again on all of them.
    gtk_button_clicked(GTK_BUTTON(page->sound_toggle));
    EXPECT_FALSE(gtk_toggle_button_get_inconsistent(page->sound_toggle));
    EXPECT_EQ(nine_off(), page->view.get());
    gtk_button_clicked(GTK_BUTTON(page->sound_toggle));
    for (const std::string& item : page->view.get())
        EXPECT_EQ("1:0:", item.substr(0, 4));

    // The Notify column and its own box, independently.
    gtk_button_clicked(GTK_BUTTON(page->notify_toggle));
    // Notify was just set on every row, and unticking row 0 makes that column mixed; ticking it
    // again makes it consistent.
    tick(1, 0);
    EXPECT_TRUE(gtk_toggle_button_get_active(page->notify_toggle));
    EXPECT_TRUE(gtk_toggle_button_get_inconsistent(page->notify_toggle));
    tick(1, 0);
    EXPECT_FALSE(gtk_toggle_button_get_inconsistent(page->notify_toggle));
    EXPECT_EQ("1:1:8:", page->view.get()[8]);
}

TEST_F(SoundsView, TheEntryShowsAndEditsTheSelectedRowsFile) {
    page->view.set({"1:1:5:/srv/launch.oga"});
    // Remembering the loaded value means that filling the entry when the row is selected does not
    // count as a change.
    page->binding->remember();
    select(5);
    EXPECT_EQ("/srv/launch.oga", page->entry_text());
    EXPECT_FALSE(page->binding->changed());
    changed = 0;
    // Typing into the entry writes the text straight into the selected row's item.
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(page->entry))), "/srv/typed.oga");
    EXPECT_EQ("1:1:5:/srv/typed.oga", page->view.get()[5]);
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(page->binding->changed());
}

// Each round answers the Open dialog with the same file. The combo then lists the empty entry and
// the file once, and row 2 keeps its sound and notify off.
TEST_F(SoundsView, AFileChosenTwiceIsOfferedOnce) {
    temp_dir_t dir;
    const std::string file = dir / "chime.oga";
    write_text(file, "");
    select(2);
    for (int round = 0; round < 2; ++round) {
        chooser_user_t user;
        user.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_filename(c, file.c_str()); };
        user.ready = [&](GtkFileChooser* c) { return filename_is(c, file); };
        user.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
        user.expect_dialog();
        gtk_button_clicked(page->open);
        EXPECT_EQ(file, page->entry_text());
    }
    EXPECT_EQ((std::vector<std::string>{"", file}), combo_items());
    EXPECT_EQ("0:0:2:" + file, page->view.get()[2]);
}

TEST_F(SoundsView, PlayHandsTheEntrysFileToThePlayer) {
    sound_env_t env;
    page->bind_player(env, "libkavex-no-gstreamer.so.0");
    log_capture log;
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(page->entry))), "");
    // An empty entry gives the player nothing, so nothing is logged.
    gtk_button_clicked(page->play);
    EXPECT_TRUE(log.lines().empty());
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(page->entry))), "/srv/any.oga");
    // The warning that the player library named in bind_player cannot be found proves that the
    // file was passed on to the player.
    gtk_button_clicked(page->play);
    EXPECT_TRUE(log.has(LOG_WARNING, "libkavex-no-gstreamer.so.0 is not found"));
}
