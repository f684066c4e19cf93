// The About box of the running program: version, bases date and the number
// of virus records the daemon knows, refreshed each time the box opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

#include "app_child.h"
#include "engine_home.h"
#include "log_capture.h"
#include "pel_program.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::exit_code;

std::string label(const char* name) { return gtk_label_get_text(GTK_LABEL(widget(name))); }

const char* const unable = "Unable to determine virus records number";

TEST(About, ShowsVersionBasesDateAndTheDaemonsRecordCount) {
    engine_home_t home;
    const std::string bases = home.kavex_dir() + "/bases";
    ASSERT_EQ(0, mkdir(bases.c_str(), 0700));
    std::tm when{};
    when.tm_year = 2010 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 2;
    when.tm_hour = 7;
    when.tm_min = 5;
    when.tm_isdst = -1;
    std::ofstream(bases + "/timestamp") << mktime(&when) << "\n";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_EQ("6.0.2.3", label("about_version_label"));
        // The hour is padded with a blank.
        EXPECT_EQ("2010/01/02  7:05", label("about_bases_label"));
        // The stand-in's two bases hold 250000 and 1234 records.
        EXPECT_TRUE(run_until([] { return label("about_records_number_label") == "251234"; }))
            << label("about_records_number_label");

        // Opening the box reads the bases date again.
        ASSERT_EQ(0, unlink((bases + "/timestamp").c_str()));
        GtkWidget* box = widget("aboutdialog");
        gtk_widget_show(box);
        EXPECT_EQ("unknown", label("about_bases_label"));
        gtk_widget_hide(box);
    }));
}

// Where people look for it: the Help menu. Its Close, and the window
// manager's close, hide the box for the next time.
TEST(About, TheHelpMenusItemOpensTheBoxWhichClosesAndOpensAgain) {
    engine_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        GtkWidget* item = widget("about_menuitem");
        EXPECT_EQ(widget("help_menu"), gtk_widget_get_parent(item));
        GtkWidget* box = widget("aboutdialog");
        g_signal_connect(box, "destroy", G_CALLBACK(gtk_widget_destroyed), &box);
        EXPECT_FALSE(visible(box));

        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_TRUE(visible(box));
        EXPECT_EQ("6.0.2.3", label("about_version_label"));
        gtk_button_clicked(GTK_BUTTON(widget("about_close_button")));
        EXPECT_FALSE(visible(box));

        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        ASSERT_TRUE(run_until([&] { return gtk_widget_get_window(box) != nullptr; }));
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(box)));
        gtk_main_do_event(event);
        gdk_event_free(event);
        ASSERT_NE(nullptr, box) << "the box was destroyed";
        EXPECT_FALSE(visible(box));
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_TRUE(visible(box));
    }));
}

TEST(About, RecordCountIsUnknownWithTheDaemonDown) {
    engine_home_t home({"BrokenStart = yes"});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_EQ("unknown", label("about_bases_label"));
        engine_test::next_warning();
        kavex_test::log_capture log(7);
        gtk_widget_show(widget("aboutdialog"));
        EXPECT_TRUE(run_until([&] {
            for (const auto& line : log.lines())
                if (line.first == 4 && line.second.find(std::string(unable) + ": ") == 0)
                    return true;
            return false;
        }));
        EXPECT_TRUE(run_until([] { return label("about_records_number_label") == unable; }));
    }));
}

} // namespace
