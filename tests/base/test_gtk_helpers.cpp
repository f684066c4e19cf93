/*
 * Tests pel_gtk_choose_path, which runs a file chooser whose title and buttons depend on a mode
 * number (0 Open file, 1 Save file, 2 Open directory with an Apply button, 3 Create directory) and
 * returns the chosen path, or the given one on cancel. chooser_user_t plays the user: tests set
 * its prepare, ready and answer callbacks, arm it with expect_dialog before the blocking call,
 * then read the title and had_apply it recorded. Further tests cover the folder the chooser opens
 * at, leftovers between questions, folders typed on a private display, the form handlers of
 * helpers.glade and the widget property helpers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include <gdk/gdkkeysyms.h>

#include "base/gtk_helpers.h"
#include "base/xml_form.h"
#include "chooser_user.h"
#include "dialog_answer.h"
#include "gtk_test_support.h"
#include "private_display.h"
#include "temp_dir.h"

namespace {

// Ends the dialog's run with the given response, as a button click would.
void respond(GtkDialog* dialog, int response) { gtk_dialog_response(dialog, response); }

TEST(ChoosePath, CancelKeepsGivenPathInEveryMode) {
    REQUIRE_GTK();
    struct case_t {
        int mode;
        const char* title;
        bool apply;
    };
    // Cancel keeps the given path in every mode; only mode 2 offers the Apply button.
    const case_t cases[] = {
        {0, "Open file", false},
        {1, "Save file", false},
        {2, "Open directory", true},
        {3, "Create directory", false},
    };
    temp_dir_t dir;
    const std::string given = dir / "report.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        chooser_user_t user;
        user.answer = [](GtkDialog* d) { respond(d, GTK_RESPONSE_CANCEL); };
        user.expect_dialog();
        EXPECT_EQ(given, pel_gtk_choose_path(given, c.mode));
        EXPECT_EQ(c.title, user.title);
        EXPECT_EQ(c.apply, user.had_apply);
    }
}

TEST(ChoosePath, EscapeKeepsGivenPath) {
    REQUIRE_GTK();
    chooser_user_t user;
    // Escape closes the dialog without a choice, like Cancel.
    user.answer = press_escape;
    user.expect_dialog();
    EXPECT_EQ("/tmp/some/where.txt", pel_gtk_choose_path("/tmp/some/where.txt", 0));
}

TEST(ChoosePath, EmptyPathCancelledStaysEmpty) {
    REQUIRE_GTK();
    chooser_user_t user;
    user.answer = [](GtkDialog* d) { respond(d, GTK_RESPONSE_CANCEL); };
    user.expect_dialog();
    EXPECT_EQ("", pel_gtk_choose_path("", 1));
}

TEST(ChoosePath, SaveAcceptsChosenName) {
    REQUIRE_GTK();
    temp_dir_t dir;
    chooser_user_t user;
    user.ready = [&](GtkFileChooser* c) { return current_folder_is(c, dir.path()); };
    user.answer = [](GtkDialog* d) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "chosen.txt");
        respond(d, GTK_RESPONSE_ACCEPT);
    };
    user.expect_dialog();
    EXPECT_EQ(dir / "chosen.txt", pel_gtk_choose_path(dir / "report.txt", 1));
}

TEST(ChoosePath, ApplyAlsoAcceptsAFolder) {
    REQUIRE_GTK();
    temp_dir_t dir;
    const std::string wanted = dir / "wanted";
    ASSERT_EQ(0, mkdir(wanted.c_str(), 0700));
    chooser_user_t user;
    // prepare moves the chooser to wanted; answering 1, the Apply response, returns that folder
    // although the call began from an empty path.
    user.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, wanted.c_str()); };
    user.ready = [&](GtkFileChooser* c) { return filename_is(c, wanted); };
    user.answer = [](GtkDialog* d) { respond(d, 1); };
    user.expect_dialog();
    EXPECT_EQ(wanted, pel_gtk_choose_path("", 2));
}

// Wherever the given path points, the chooser opens at a real folder (the
// nearest existing one, else home) and Cancel keeps the path as given.
TEST(ChoosePath, OpensAtTheNearestExistingFolderElseHome) {
    REQUIRE_GTK();
    temp_dir_t dir;
    std::ofstream(dir / "there.txt") << "text";
    const std::string home = g_getenv("HOME");
    // Traced: "" opens at home in every mode; an existing file opens its folder with the file
    // selected; a missing path walks up to dir, its nearest existing folder; Save keeps the given
    // name in that folder, so dir/gone/report.txt offers dir/report.txt and the relative
    // "report.txt" offers home/report.txt; Open directory selects the folder itself.
    const struct {
        std::string given;
        int mode;
        std::string folder;
        bool check_file;
        std::string file; // what Open or Save would take at once
    } cases[] = {
        {"", 2, home, true, home},
        {"", 1, home, true, ""},
        {"", 0, home, false, ""},
        {dir / "there.txt", 0, dir.path(), true, dir / "there.txt"},
        {dir / "gone/deeper/x.txt", 0, dir.path(), false, ""},
        {dir / "gone/deeper", 2, dir.path(), true, dir.path()},
        {dir / "gone/report.txt", 1, dir.path(), true, dir / "report.txt"},
        {"report.txt", 1, home, true, home + "/report.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given + " in mode " + std::to_string(c.mode));
        std::string folder, file;
        chooser_user_t user;
        user.answer = [&](GtkDialog* d) {
            folder = shown_folder(GTK_FILE_CHOOSER(d));
            // A file to select is selected once the folder is read.
            if (c.check_file && !c.file.empty())
                kavex_test::run_until([&] { return filename_is(GTK_FILE_CHOOSER(d), c.file); }, 10);
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                file = name;
                g_free(name);
            }
            respond(d, GTK_RESPONSE_CANCEL);
        };
        user.expect_dialog();
        // Cancel returns the path exactly as given, whatever folder or name the chooser showed.
        EXPECT_EQ(c.given, pel_gtk_choose_path(c.given, c.mode));
        EXPECT_EQ(c.folder, folder);
        // Open mode without an existing file leaves the selection unchecked.
        if (c.check_file) {
            EXPECT_EQ(c.file, file);
        }
    }
}

// A chooser answered the moment it shows, question after question: GTK is
// still building its path bar then, and the late answers of that work must
// find a chooser that is still there (GTK would report criticals, which fail
// the test run, or worse). A chooser kept for the next question shows
// nothing of the last one.
TEST(ChoosePath, AChooserAnsweredAtOnceLeavesNothingBehind) {
    REQUIRE_GTK();
    temp_dir_t dir;
    std::ofstream(dir / "picked.txt") << "text";
    const struct {
        int mode;
        std::string first; // the earlier question's path, as the chooser shows it
    } cases[] = {
        {0, dir / "picked.txt"},
        {1, dir / "named.txt"},
        {2, dir.path()},
        {3, dir / "made"},
    };
    // Eight immediate cancels per mode leave the path bar work of each chooser running after it
    // has been answered.
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        for (int round = 0; round < 8; ++round) {
            chooser_user_t user;
            user.answer = [](GtkDialog* d) { respond(d, GTK_RESPONSE_CANCEL); };
            user.expect_dialog();
            EXPECT_EQ("", pel_gtk_choose_path("", c.mode));
        }
        // The next question of the kind takes nothing of an earlier one: no
        // file, name or folder it gave.
        std::string taken;
        chooser_user_t first;
        // Waiting until the earlier path is shown makes sure that chooser really held it before
        // the next question.
        first.ready = [&](GtkFileChooser* ch) { return filename_is(ch, c.first); };
        first.answer = [](GtkDialog* d) { respond(d, GTK_RESPONSE_CANCEL); };
        first.expect_dialog();
        EXPECT_EQ(c.first, pel_gtk_choose_path(c.first, c.mode));
        chooser_user_t next;
        next.ready = [](GtkFileChooser* ch) { return folder_listed(ch); };
        next.answer = [&](GtkDialog* d) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                taken = name;
                g_free(name);
            }
            respond(d, GTK_RESPONSE_CANCEL);
        };
        next.expect_dialog();
        EXPECT_EQ("", pel_gtk_choose_path("", c.mode));
        // The last path component; for mode 2 this is the temporary directory's own name, which
        // the next chooser must not offer.
        const std::string name = c.first.substr(c.first.rfind('/') + 1);
        EXPECT_EQ(std::string::npos, taken.find(name)) << taken;
    }
}

// A folder typed into the location field is taken whole when it exists;
// one that is not there is refused with a message (and not made), and the
// chooser stays open. Open, Apply and Enter alike. Typing needs a display
// of its own (see typing_folder).
TEST(ChoosePath, ATypedFolderMustExist) {
    // The body runs on a separate display and the call reports whether it passed; a failed ASSERT
    // inside only leaves the lambda.
    EXPECT_TRUE(on_private_display([] {
        ASSERT_TRUE(gtk_test_ready());
        const std::string dir = typing_folder("ChoosePath");
        const std::string there = dir + "/some/Folder";
        ASSERT_EQ(0, mkdir((dir + "/some").c_str(), 0700));
        ASSERT_EQ(0, mkdir(there.c_str(), 0700));
        std::ofstream(dir + "/some/file.txt") << "text";
        // 0 marks an Enter key press in the location field, distinct from the two responses used
        // here, accept and the Apply response 1.
        const gint enter = 0;
        // A missing folder is refused whether or not its parent exists; a regular file is refused
        // as not a directory.
        const struct {
            std::string typed;
            gint answer;         // a response, or Enter in the field
            std::string refusal; // "" when the folder is taken
            // GTK's completion logs a critical for each key typed beneath a
            // folder that is not there, whatever folder the chooser shows.
            bool gtk_quiet = true;
        } cases[] = {
            {there, GTK_RESPONSE_ACCEPT, ""},
            {there, 1, ""},
            {there, enter, ""},
            {dir + "/some/Missing", GTK_RESPONSE_ACCEPT, "Path does not exist"},
            {dir + "/gone/deeper", GTK_RESPONSE_ACCEPT, "Path does not exist", false},
            {dir + "/some/Missing", 1, "Path does not exist"},
            {dir + "/some/Missing", enter, "Path does not exist"},
            {dir + "/some/file.txt", GTK_RESPONSE_ACCEPT, "Selected path is not a directory"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed + " answered " + std::to_string(c.answer));
            glib_warnings_t gtk("Gtk");
            message_answer_t message;
            bool still_open = false;
            chooser_user_t user;
            // The path is typed into the location field, then confirmed by response or Enter; if a
            // message came up, the chooser must still be visible and is cancelled, so the call
            // returns "".
            user.answer = [&](GtkDialog* d) {
                type_location(d, c.typed);
                if (c.answer == enter)
                    press_enter(d, [&] { return message.answered(); });
                else
                    click_accept(d, c.answer, [&] { return message.answered(); });
                if (message.answered()) {
                    still_open = gtk_widget_get_visible(GTK_WIDGET(d));
                    click_response(d, GTK_RESPONSE_CANCEL);
                }
            };
            user.expect_dialog();
            const std::string chosen = pel_gtk_choose_path("", 2);
            if (c.refusal.empty()) {
                EXPECT_EQ(c.typed, chosen);
                EXPECT_FALSE(message.answered()) << message.text;
            } else {
                EXPECT_EQ("", chosen);
                EXPECT_TRUE(still_open);
                EXPECT_TRUE(message.answered());
                EXPECT_EQ(c.refusal, message.text);
                EXPECT_EQ(c.typed, message.secondary);
                // A refusal must not create the folder as a side effect.
                struct stat st;
                EXPECT_FALSE(stat(c.typed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "the chooser made the folder";
            }
            // GTK messages fail the case, except for paths typed beneath a missing parent.
            if (c.gtk_quiet)
                for (const std::string& m : gtk.messages())
                    ADD_FAILURE() << "GTK said: " << m;
        }
    }));
}

class HelperHandlers : public ::testing::Test {
protected:
    // form_ is only constructed with the fixture, which needs no display; loading waits until
    // REQUIRE_GTK has passed.
    void SetUp() override {
        REQUIRE_GTK();
        // Every handler named in helpers.glade must resolve, otherwise the handler tests below
        // would see nothing happen.
        glib_warnings_t libglade("libglade");
        form_.init_form();
        for (const auto& m : libglade.messages())
            ADD_FAILURE() << "libglade: " << m;
    }
    GtkWidget* get(const char* name) { return form_.xml()->get(name); }

    pel::xml_form_t form_{test_form("helpers.glade")};
};

// The two entries follow the check box in opposite senses, in both directions of the toggle.
TEST_F(HelperHandlers, ToggleSetsSensitivity) {
    GtkToggleButton* check = GTK_TOGGLE_BUTTON(get("enable_check"));
    gtk_toggle_button_set_active(check, TRUE);
    EXPECT_TRUE(pel_gtk_widget_get_sensitive(get("enabled_entry")));
    EXPECT_FALSE(pel_gtk_widget_get_sensitive(get("disabled_entry")));
    gtk_toggle_button_set_active(check, FALSE);
    EXPECT_FALSE(pel_gtk_widget_get_sensitive(get("enabled_entry")));
    EXPECT_TRUE(pel_gtk_widget_get_sensitive(get("disabled_entry")));
}

// A change on either side reaches the other through the form's handlers.
TEST_F(HelperHandlers, SpinAndRangeFollowEachOther) {
    GtkSpinButton* spin = GTK_SPIN_BUTTON(get("level_spin"));
    GtkRange* range = GTK_RANGE(get("level_scale"));
    gtk_spin_button_set_value(spin, 42);
    EXPECT_DOUBLE_EQ(42, gtk_range_get_value(range));
    gtk_range_set_value(range, 7);
    EXPECT_DOUBLE_EQ(7, gtk_spin_button_get_value(spin));
}

TEST_F(HelperHandlers, ExpanderShowsAndHidesItsWidget) {
    GtkWidget* expander = get("details_expander");
    GtkWidget* details = get("details_label");
    ASSERT_FALSE(gtk_expander_get_expanded(GTK_EXPANDER(expander)));
    // Each activation flips the expander, and the details label's visibility follows its expanded
    // state.
    gtk_widget_activate(expander);
    EXPECT_TRUE(pel_gtk_widget_get_visibility(details));
    gtk_widget_activate(expander);
    EXPECT_FALSE(pel_gtk_widget_get_visibility(details));
}

TEST_F(HelperHandlers, EntryButtonWritesChosenPathBack) {
    temp_dir_t dir;
    GtkEntry* entry = GTK_ENTRY(get("path_entry"));
    gtk_entry_set_text(entry, (dir / "old.txt").c_str());
    chooser_user_t user;
    // Save mode opens in the folder of the entry's text; the answer waits for that folder, so
    // new.txt lands in dir and is written back to the entry.
    user.ready = [&](GtkFileChooser* c) { return current_folder_is(c, dir.path()); };
    user.answer = [](GtkDialog* d) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "new.txt");
        respond(d, GTK_RESPONSE_ACCEPT);
    };
    user.expect_dialog();
    gtk_button_clicked(GTK_BUTTON(get("save_button")));
    EXPECT_EQ(dir / "new.txt", gtk_entry_get_text(entry));
    EXPECT_EQ("Save file", user.title);
}

TEST_F(HelperHandlers, EmptyEntryCancelledStaysEmpty) {
    GtkEntry* entry = GTK_ENTRY(get("path_entry"));
    chooser_user_t user;
    user.answer = [](GtkDialog* d) { respond(d, GTK_RESPONSE_CANCEL); };
    user.expect_dialog();
    // folder_button opens the chooser in Open directory mode; Cancel leaves the empty entry as it
    // was.
    gtk_button_clicked(GTK_BUTTON(get("folder_button")));
    EXPECT_STREQ("", gtk_entry_get_text(entry));
    EXPECT_EQ("Open directory", user.title);
}

TEST(WidgetProperties, VisibilityLabelAndSensitivity) {
    REQUIRE_GTK();
    GtkWidget* item = gtk_menu_item_new_with_label("Start");
    g_object_ref_sink(item);
    pel_gtk_menu_item_set_label(GTK_MENU_ITEM(item), "Stop");
    // The menu item's text lives in its child label.
    EXPECT_STREQ("Stop", gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item)))));
    pel_gtk_widget_set_visibility(item, true);
    EXPECT_TRUE(pel_gtk_widget_get_visibility(item));
    pel_gtk_widget_set_visibility(item, false);
    EXPECT_FALSE(pel_gtk_widget_get_visibility(item));
    gtk_widget_set_sensitive(item, FALSE);
    EXPECT_FALSE(pel_gtk_widget_get_sensitive(item));
    g_object_unref(item);
}

TEST(WidgetProperties, NonWidgetsWarnAndChangeNothing) {
    REQUIRE_GTK();
    GtkAdjustment* not_a_widget = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 1, 1, 1, 0));
    g_object_ref_sink(not_a_widget);
    GtkWidget* label = gtk_label_new("Plain");
    g_object_ref_sink(label);
    {
        // With no domain given, criticals are gathered; each of the three calls gives one: a
        // non-widget, a null widget and a label passed as a menu item. The getters return false
        // and the label keeps its text.
        glib_warnings_t critical(nullptr);
        EXPECT_FALSE(pel_gtk_widget_get_sensitive(reinterpret_cast<GtkWidget*>(not_a_widget)));
        EXPECT_FALSE(pel_gtk_widget_get_visibility(nullptr));
        pel_gtk_menu_item_set_label(reinterpret_cast<GtkMenuItem*>(label), "Changed");
        EXPECT_EQ(3u, critical.messages().size());
    }
    EXPECT_STREQ("Plain", gtk_label_get_text(GTK_LABEL(label)));
    g_object_unref(label);
    g_object_unref(not_a_widget);
}

} // namespace
