// The journal window inside the running program: records kept from an
// earlier run and records of this run are listed, the pop-up's button opens
// the window, an information record does not pop up by the packaged
// settings, and Export writes where the user says.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/chooser_user.h"
#include "base/dialog_answer.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/text_utils.h"
#include "eventually.h"
#include "pel_program.h"
#include "journal/journal.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

struct journal_home_t : pel_test::temp_home_t {
    journal_home_t() { write_warlin_conf(path + "/none.main", path + "/none.task", path + "/none.pid"); }
};

GtkWidget* journal_widget(const char* name) {
    return pel::pel_main()->component("Journal")->xml_form()->xml()->get(name);
}

std::vector<std::string> listed_messages() {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(journal_widget("common_log"))), 2);
}

// The time column of the row of `text`; "(no row)" without one.
std::string listed_time(const std::string& text) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(journal_widget("common_log")));
    const std::vector<std::string> times = kavex_test::column_texts(model, 0);
    const std::vector<std::string> messages = kavex_test::column_texts(model, 2);
    for (size_t i = 0; i < messages.size() && i < times.size(); ++i)
        if (messages[i] == text)
            return times[i];
    return "(no row)";
}

std::string local_time(time_t t) { return pel_utils::get_format_local_time("%F %X", t); }

bool listed(const std::string& text) {
    for (const std::string& m : listed_messages())
        if (m == text)
            return true;
    return false;
}

std::string popup_text() {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(journal_widget("notify_view")));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    const std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Where the X server has the shown window; empty when it is not shown.
GdkRectangle on_screen(GtkWidget* widget) {
    GdkRectangle r = {0, 0, 0, 0};
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window && gdk_window_is_viewable(window)) {
        gdk_window_get_origin(window, &r.x, &r.y);
        gdk_window_get_geometry(window, nullptr, nullptr, &r.width, &r.height, nullptr);
    }
    return r;
}

bool wholly_on_the_screen(const GdkRectangle& r) {
    return r.width > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= gdk_screen_width() &&
           r.y + r.height <= gdk_screen_height();
}

std::string describe(const GdkRectangle& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y) + " on a screen of " + std::to_string(gdk_screen_width()) + "x" +
           std::to_string(gdk_screen_height());
}

} // namespace

// A longer message into the shown pop-up widens it (its text gets a scroll
// bar); it stays wholly on the screen, with its close button.
TEST(JournalApp, APopUpThatGrowsWithALongerMessageStaysOnTheScreen) {
    journal_home_t home;
    // The pop-up stays until it is closed.
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nNotifyTimeout = 0\n";
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        GtkWidget* popup = journal_widget("notify_window");
        pel::journal()->mess(pel::notify::important_message, "Warlin Guard", "Scanning was paused.");
        GdkRectangle shown = {0, 0, 0, 0};
        ASSERT_TRUE(run_until([&] {
            shown = on_screen(popup);
            return popup_text() == "Scanning was paused." && wholly_on_the_screen(shown);
        })) << describe(shown);

        const std::string longer =
            "The file /home/someone/Documents/Invoices/2026/december/invoice-7.pdf could not "
            "be checked: it is locked by the printer.";
        ASSERT_EQ(120u, longer.size());
        pel::journal()->mess(pel::notify::important_message, "Warlin Guard", longer);
        GdkRectangle grown = shown;
        ASSERT_TRUE(run_until([&] {
            grown = on_screen(popup);
            return popup_text() == longer && grown.width > shown.width;
        })) << "the pop-up did not grow: "
            << describe(grown);
        EXPECT_TRUE(run_until([&] {
            grown = on_screen(popup);
            return wholly_on_the_screen(grown);
        })) << describe(grown);
    }));
}

TEST(JournalApp, RecordsAreListedAcrossRunsAndTheButtonOpensTheWindow) {
    journal_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        // The first start's record of the missing monitor pops up.
        EXPECT_TRUE(run_until([] {
            return listed(
                "Main process for Kavex WarlinGuard file monitor is not running.\n"
                "Please execute service kavex-warlin");
        }));
        EXPECT_TRUE(visible(journal_widget("notify_window")));
        gtk_widget_hide(journal_widget("notify_window"));
        pel::journal()->mess(pel::notify::info, "Scanner", "kept from the first run");
        EXPECT_TRUE(run_until([] { return listed("kept from the first run"); }));
        // The packaged sounds page shows no pop-up for information.
        EXPECT_FALSE(visible(journal_widget("notify_window")));
        pel::journal()->store();
    }));

    EXPECT_TRUE(app_passes(home.path, {}, [] {
        EXPECT_TRUE(listed("kept from the first run"));
        GtkWidget* window = GTK_WIDGET(pel::pel_main()->component("Journal")->get_window());
        EXPECT_FALSE(visible(window));
        gtk_button_clicked(GTK_BUTTON(journal_widget("show_journal_button")));
        EXPECT_TRUE(visible(window));
    }));
}

// A row shows the time its record was made, also after a restart; a record
// of a journal kept by an earlier version, which kept no times, shows none.
TEST(JournalApp, RowsShowTheTimesTheirRecordsWereMadeAcrossRuns) {
    journal_home_t home;
    const std::string file = home.kavex_dir() + "/.journal";
    const std::string earlier = "kept by an earlier version";
    std::ofstream(file) << "22 serialization::archive 18 0 0 1 0 0 0 6 7 Scanner " << earlier.size() << " " << earlier
                        << "\n";
    const std::string made = "/home/user/j2.com - moved to quarantine";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([&] { return listed(earlier); }));
        EXPECT_EQ("", listed_time(earlier));
        pel::journal()->mess(pel::notify::file_neutralized, "Scanner", made);
        ASSERT_TRUE(run_until([&] { return listed(made); }));
        time_t at = 0;
        for (const pel::message_t& m : pel::journal()->get_messages())
            if (m.text == made)
                at = m.time;
        EXPECT_EQ(local_time(at), listed_time(made));
        pel::journal()->store();
    }));

    time_t made_at = 0;
    for (const pel::message_t& m : pel::journal_t(file).get_messages())
        if (m.text == made)
            made_at = m.time;
    ASSERT_GT(made_at, 0);
    // The next start comes later than the record by more than a second, so
    // a row stamped when it is listed would show another time.
    ASSERT_TRUE(kavex_test::eventually([&] { return time(nullptr) > made_at + 1; }));
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_EQ("", listed_time(earlier));
        EXPECT_EQ(local_time(made_at), listed_time(made));
    }));
}

// Export as a person does it: the chooser opens at home, a file name is
// typed key by key, Save.
TEST(JournalApp, ExportOpensAtHomeAndWritesUnderTheTypedName) {
    journal_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::journal()->mess(pel::notify::info, "Scanner", "to be exported");
        ASSERT_TRUE(run_until([] { return listed("to be exported"); }));
        chooser_user_t user;
        std::string opened_at;
        user.answer = [&](GtkDialog* dialog) {
            opened_at = shown_folder(GTK_FILE_CHOOSER(dialog));
            type_location(dialog, "exported.txt");
            click_accept(dialog, GTK_RESPONSE_ACCEPT);
        };
        user.expect_dialog();
        gtk_button_clicked(GTK_BUTTON(journal_widget("export_button")));
        EXPECT_EQ("Save file", user.title);
        EXPECT_EQ(home.path, opened_at);
    }));
    EXPECT_NE(std::string::npos, pel_test::read_file(home.path + "/exported.txt").find("to be exported"));
}

// Export over a file that holds something, as a person does it, as an
// ordinary user: the file's name typed, Save, and the question that names
// the file answered. Escape and the window's close keep the file, as
// Cancel does; only OK replaces it.
TEST(JournalApp, ExportOverAFileReplacesItOnlyOnOK) {
    user_engine_home_t home({});
    const std::string old = home.path + "/old.txt";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        pel::journal()->mess(pel::notify::info, "Scanner", "to be exported");
        ASSERT_TRUE(run_until([] { return listed("to be exported"); }));
        const struct {
            const char* what;
            void (*answer)(GtkDialog*);
            bool replaced;
        } answers[] = {
            {"Escape", press_escape, false},
            {"window closed", close_window, false},
            {"OK", [](GtkDialog* d) { EXPECT_TRUE(click_button(d, "gtk-ok")); }, true},
        };
        for (const auto& a : answers) {
            SCOPED_TRACE(a.what);
            write_file(old, "old journal\n");
            std::string question;
            std::unique_ptr<dialog_answer_t> asked;
            chooser_user_t user;
            user.answer = [&](GtkDialog* dialog) {
                type_location(dialog, "old.txt");
                asked.reset(new dialog_answer_t(
                    [&](GtkDialog* box) {
                        gchar* text = nullptr;
                        g_object_get(box, "text", &text, nullptr);
                        question = text ? text : "";
                        g_free(text);
                        a.answer(box);
                    },
                    is_message_dialog));
                click_accept(dialog, GTK_RESPONSE_ACCEPT);
            };
            user.expect_dialog();
            gtk_button_clicked(GTK_BUTTON(journal_widget("export_button")));
            ASSERT_TRUE(asked && asked->answered());
            EXPECT_EQ("Replace old journal file?\n" + old, question);
            const std::string now = pel_test::read_file(old);
            if (a.replaced) {
                EXPECT_NE(std::string::npos, now.find("to be exported")) << now;
            } else {
                EXPECT_EQ("old journal\n", now);
            }
        }
    }));
}
