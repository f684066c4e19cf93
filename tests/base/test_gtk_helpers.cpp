#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include <gdk/gdkkeysyms.h>

#include "base/gtk_helpers.h"
#include "base/xml_form.h"
#include "chooser_user.h"
#include "gtk_test_support.h"
#include "temp_dir.h"

namespace {

void respond(GtkDialog* dialog, int response) { gtk_dialog_response(dialog, response); }

void press_escape(GtkDialog* dialog) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), GDK_Escape, &keys, &n));
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_Escape;
    event->key.hardware_keycode = keys[0].keycode;
    event->key.group = keys[0].group;
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

TEST(ChoosePath, CancelKeepsGivenPathInEveryMode) {
    REQUIRE_GTK();
    struct case_t {
        int mode;
        const char* title;
        bool apply;
    };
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
    user.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, wanted.c_str()); };
    user.ready = [&](GtkFileChooser* c) { return filename_is(c, wanted); };
    user.answer = [](GtkDialog* d) { respond(d, 1); };
    user.expect_dialog();
    EXPECT_EQ(wanted, pel_gtk_choose_path("", 2));
}

class HelperHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        glib_warnings_t libglade("libglade");
        form_.init_form();
        for (const auto& m : libglade.messages())
            ADD_FAILURE() << "libglade: " << m;
    }
    GtkWidget* get(const char* name) { return form_.xml()->get(name); }

    pel::xml_form_t form_{test_form("helpers.glade")};
};

TEST_F(HelperHandlers, ToggleSetsSensitivity) {
    GtkToggleButton* check = GTK_TOGGLE_BUTTON(get("enable_check"));
    gtk_toggle_button_set_active(check, TRUE);
    EXPECT_TRUE(pel_gtk_widget_get_sensitive(get("enabled_entry")));
    EXPECT_FALSE(pel_gtk_widget_get_sensitive(get("disabled_entry")));
    gtk_toggle_button_set_active(check, FALSE);
    EXPECT_FALSE(pel_gtk_widget_get_sensitive(get("enabled_entry")));
    EXPECT_TRUE(pel_gtk_widget_get_sensitive(get("disabled_entry")));
}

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
    gtk_button_clicked(GTK_BUTTON(get("folder_button")));
    EXPECT_STREQ("", gtk_entry_get_text(entry));
    EXPECT_EQ("Open directory", user.title);
}

TEST(WidgetProperties, VisibilityLabelAndSensitivity) {
    REQUIRE_GTK();
    GtkWidget* item = gtk_menu_item_new_with_label("Start");
    g_object_ref_sink(item);
    pel_gtk_menu_item_set_label(GTK_MENU_ITEM(item), "Stop");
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
