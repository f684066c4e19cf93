// The scanner page in the running program, as start-up builds it: the scan
// modes, the threat handling, Start with absent and queued targets, and the
// switch between its two panels; each test in a child process of its own
// (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "journaled.h"
#include "app_child.h"
#include "base/component.h"
#include "base/chooser_user.h"
#include "base/dialog_answer.h"
#include "base/gtk_test_support.h"
#include "base/glade_xml.h"
#include "conf/pel_conf.h"
#include "desktop/pel_pictures.h"
#include "engine_home.h"
#include "pel_program.h"
#include "private_display.h"
#include "scan_modes_file.h"
#include "scanner/scan_tree_support.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"
#include "scanner/scan_page.h"
#include "scanner/scan_mode.h"
#include "scanner/scanning_pathes.h"
#include "threats/file_result.h"
#include "journal/journal.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::exit_code;
typedef std::vector<std::string> paths_t;

GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

bool sensitive(const char* name) { return GTK_WIDGET_SENSITIVE(page(name)); }
bool shown(const char* name) { return gtk_widget_get_visible(page(name)); }
std::string mode_label() { return gtk_label_get_text(GTK_LABEL(page("scan_mode_label"))); }

GtkTreeView* modes_view() { return GTK_TREE_VIEW(page("modes_treeview")); }
std::vector<std::string> mode_names() { return app_test::mode_names(modes_view()); }
void select_mode(const std::string& name) { app_test::select_mode(modes_view(), name); }

GdkPixbuf* action_image() { return gtk_image_get_pixbuf(GTK_IMAGE(page("action_mode_image"))); }

TEST(ScannerPage, OpensOnTheModesWithManualHandlingAndStartGreyed) {
    engine_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan"}), mode_names());
        EXPECT_EQ("Custom scan", mode_label());
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
        EXPECT_FALSE(shown("admin_hbox"));
        EXPECT_FALSE(sensitive("start_button"));
        EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(page("menuitem_manual"))));
        EXPECT_EQ(pel_pictures::manual_icon(), action_image());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(page("menuitem_automatic")), TRUE);
        EXPECT_EQ(pel_pictures::automatic_icon(), action_image());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(page("menuitem_manual")), TRUE);
        EXPECT_EQ(pel_pictures::manual_icon(), action_image());

        // Express scan ticks its lists: Start can go.
        select_mode("Express scan");
        EXPECT_EQ("Express scan", mode_label());
        EXPECT_TRUE(sensitive("start_button"));
        // Custom scan ticks nothing yet: Start is greyed again.
        select_mode("Custom scan");
        EXPECT_FALSE(sensitive("start_button"));
        // The daemon answers: the Start controls stay usable.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        EXPECT_TRUE(sensitive("enable_scanning_alignment"));
    }));
}

// The name is the user's text: it shows as typed in the list and on the
// label, though both are markup, and the file keeps it as typed.
TEST(ScannerPage, UserModesAreAddedByNameAndRemoved) {
    engine_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->show();
        {
            dialog_answer_t cancel([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
            gtk_button_clicked(GTK_BUTTON(page("mode_add_button")));
            EXPECT_TRUE(cancel.answered());
        }
        EXPECT_EQ(3u, mode_names().size());
        {
            dialog_answer_t name([](GtkDialog* d) {
                std::vector<GtkWidget*> entries;
                find_widgets(
                    GTK_WIDGET(d), [](GtkWidget* w) { return GTK_IS_ENTRY(w); }, entries);
                ASSERT_EQ(1u, entries.size());
                gtk_entry_set_text(GTK_ENTRY(entries[0]), "R&D <1>");
                gtk_dialog_response(d, GTK_RESPONSE_OK);
            });
            gtk_button_clicked(GTK_BUTTON(page("mode_add_button")));
            EXPECT_TRUE(name.answered());
        }
        EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan", "R&D <1>"}), mode_names());
        EXPECT_EQ("R&D <1>", mode_label());
        // Drawn: a name taken as markup would warn here.
        run_until([] { return !gtk_events_pending(); });
        EXPECT_NE(std::string::npos, pel_test::read_file(home.kavex_dir() + "/.mode_chooser").find("R&D <1>"));

        // A built-in mode is not removed.
        select_mode("Full scan");
        gtk_button_clicked(GTK_BUTTON(page("mode_remove_button")));
        EXPECT_EQ(4u, mode_names().size());
        EXPECT_EQ("R&D <1>", mode_label());

        gtk_button_clicked(GTK_BUTTON(page("mode_remove_button")));
        EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan"}), mode_names());
        EXPECT_EQ("Custom scan", mode_label());
        EXPECT_EQ(std::string::npos, pel_test::read_file(home.kavex_dir() + "/.mode_chooser").find("R&D"));
    }));
}

TEST(ScannerPage, AbsentPathsAreJournalledAndStartNoScan) {
    engine_home_t home;
    write_modes(home.kavex_dir(), {{"Absent", {"/nope1", "/nope2"}}});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        select_mode("Absent");
        EXPECT_EQ("Absent", mode_label());
        ASSERT_TRUE(sensitive("start_button"));
        gtk_button_clicked(GTK_BUTTON(page("start_button")));
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner", "these paths are absent: /nope1, /nope2"));
        EXPECT_FALSE(pel::pel_scanner->is_active());
        EXPECT_TRUE(pel::scanning_pathes().empty());
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
        EXPECT_TRUE(sensitive("start_button"));
        // Nothing ticked: Start is greyed.
        select_mode("Custom scan");
        EXPECT_FALSE(sensitive("start_button"));
    }));
    EXPECT_EQ(std::string::npos, pel_test::read_file(home.requests()).find("nope"));
}

const char* const waits_text = "The scan will start as soon as the scanner is ready.";

// Before the daemon is up the scan cannot start: its paths and exclusions
// wait, the journal says so, and the page stays on the modes; a scan view
// would show a scan that is not there.
TEST(ScannerPage, StartWhileScanningIsDisabledQueuesTheScan) {
    engine_home_t home({"BrokenStart = yes"});
    const std::string one = home.path + "/one";
    const std::string two = home.path + "/two";
    ASSERT_EQ(0, ::mkdir(one.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(two.c_str(), 0700));
    write_modes(home.kavex_dir(), {{"Two", {one, home.path + "/absent", two}}});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The main loop has not turned: the daemon has not answered.
        ASSERT_FALSE(pel::pel_scanner->enabled());
        select_mode("Two");
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(page("menuitem_automatic")), TRUE);
        gtk_button_clicked(GTK_BUTTON(page("start_button")));
        EXPECT_EQ((paths_t{one, two}), pel::scanning_pathes().get());
        EXPECT_EQ(pel::pel_main()->conf()->ScannerExcludedPaths, pel::scanning_pathes().get_excluded());
        EXPECT_FALSE(pel::pel_main()->conf()->ScannerExcludedPaths.empty());
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
        // The daemon cannot start (its warning is answered first: it runs a
        // loop of its own): the scan keeps waiting.
        EXPECT_EQ(0u, engine_test::next_warning().find("Scanner disabled, cannot start kavexd:"));
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner", "these paths are absent: " + home.path + "/absent"));
        EXPECT_TRUE(journaled(pel::notify::info, "Scanner", std::string(waits_text) + " " + one + ", " + two));
        // Start stays usable: it tries the daemon again, and the page says
        // why the scan does not run.
        EXPECT_TRUE(sensitive("enable_scanning_alignment"));
        EXPECT_EQ("Scanner disabled, cannot start kavexd: kavexd: cannot load the engine",
                  std::string(gtk_label_get_text(GTK_LABEL(page("scan_refusal_label")))));
        EXPECT_TRUE(shown("scan_refusal_label"));
        EXPECT_EQ((paths_t{one, two}), pel::scanning_pathes().get());
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
    }));
}

// A Start that waited for the daemon runs once the daemon answers, and the
// page turns to it then. The stand-in daemon is held back until the test
// lets it listen.
TEST(ScannerPage, AStartThatWaitedForTheDaemonRunsWhenItAnswers) {
    const std::string gate_name = "/daemon-may-start";
    engine_home_t home;
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << home.path << gate_name << "\n";
    const std::string dir = home.path + "/folder";
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
    std::ofstream(dir + "/sample.txt") << "clean\n";
    write_modes(home.kavex_dir(), {{"Folder", {dir}}});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        select_mode("Folder");
        gtk_button_clicked(GTK_BUTTON(page("start_button")));
        EXPECT_TRUE(journaled(pel::notify::info, "Scanner", std::string(waits_text) + " " + dir));
        EXPECT_EQ(paths_t{dir}, pel::scanning_pathes().get());
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
        std::ofstream(home.path + gate_name).close();
        EXPECT_TRUE(run_until([] { return shown("results_panel"); }));
        EXPECT_TRUE(journaled(pel::notify::scanning_finished, "Scanner", "Scanning finished"));
        EXPECT_TRUE(pel::scanning_pathes().empty());
    }));
    EXPECT_NE(std::string::npos, pel_test::read_file(home.requests()).find(dir + "/sample.txt"));
}

TEST(ScannerPage, NewScanReturnsToTheModes) {
    engine_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_results()->add(pel::file_result_t(
            "/h/a", pel::file_result_t::src_scanner, "/h/a infected with V\n", 1, kavex::ipc::action_status_nothing));
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        EXPECT_TRUE(shown("results_panel"));
        {
            dialog_answer_t yes([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); });
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_TRUE(yes.answered());
        }
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
    }));
}

// A scan that left threats nobody dealt with: the next start opens the page
// on its results.
TEST(ScannerPage, StartUpShowsTheResultsWhileThreatsWait) {
    engine_home_t home;
    ASSERT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_TRUE(shown("modes_panel"));
        pel::pel_main()->sc_results()->add(pel::file_result_t(
            "/h/a", pel::file_result_t::src_scanner, "/h/a infected with V\n", 1, kavex::ipc::action_status_nothing));
        pel::pel_main()->sc_results()->store();
    }));
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_EQ(1, pel::pel_main()->sc_results()->number_of_notifies());
        EXPECT_FALSE(shown("modes_panel"));
        EXPECT_TRUE(shown("results_panel"));
    }));
}

bool menu_shown() { return gtk_widget_get_visible(page("dir_tree_menu")); }

// The menu takes the pointer and the keyboard as it pops up; while another
// program on the display holds them, GTK leaves it down for the person to
// try again, as the release here does.
bool menu_pops_up(const tree_test::rows_t& rows) {
    for (int tries = 0; tries < 12; ++tries) {
        rows.button_release(3);
        if (run_until(menu_shown, 10))
            return true;
    }
    return false;
}

// The right button on the tree: its menu, whose remove item asks for a row.
TEST(ScannerPage, TheTreesMenuOffersRemovalForASelectedRowAndShowsHiddenFolders) {
    engine_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->show();
        GtkTreeView* view = GTK_TREE_VIEW(page("multi_treeview"));
        tree_test::rows_t rows(view);
        const char* const home_row = "Home directory";
        ASSERT_TRUE(menu_pops_up(rows));
        EXPECT_FALSE(sensitive("dir_tree_remove_menuitem"));
        gtk_menu_popdown(GTK_MENU(page("dir_tree_menu")));

        GtkTreeIter home_iter = rows.at(home_row, "");
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &home_iter);
        ASSERT_TRUE(menu_pops_up(rows));
        EXPECT_TRUE(sensitive("dir_tree_remove_menuitem"));
        gtk_menu_popdown(GTK_MENU(page("dir_tree_menu")));
        // The home row is the program's: it stays.
        gtk_menu_item_activate(GTK_MENU_ITEM(page("dir_tree_remove_menuitem")));
        EXPECT_TRUE(rows.has(home_row, ""));

        // A cancelled folder choice adds nothing.
        const std::vector<std::string> tops = rows.top_titles();
        {
            dialog_answer_t cancel([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
            gtk_button_clicked(GTK_BUTTON(page("plus_button")));
            EXPECT_TRUE(cancel.answered());
        }
        EXPECT_EQ(tops, rows.top_titles());

        // Hidden folders show once asked for; the tree is collapsed and
        // read again when opened.
        rows.expand(home_row, "");
        EXPECT_FALSE(rows.has(home_row, home.kavex_dir()));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("dir_tree_showhidden_menuitem")));
        EXPECT_FALSE(rows.expanded(home_row, ""));
        rows.expand(home_row, "");
        EXPECT_TRUE(rows.has(home_row, home.kavex_dir()));
    }));
}

// A home in use: GTK's list of recently used files and folders has entries,
// so a chooser left to itself would open on that list.
void use_recent_files(const std::string& home) {
    make_user_data_dir();
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    for (int i = 0; i < 10; ++i) {
        const std::string used = home + "/used" + std::to_string(i);
        if (i % 2)
            ::mkdir(used.c_str(), 0755);
        else
            std::ofstream(used + ".txt") << "text";
        gchar* uri = g_filename_to_uri((i % 2 ? used : used + ".txt").c_str(), nullptr, nullptr);
        gtk_recent_manager_add_item(recent, uri);
        g_free(uri);
    }
    ASSERT_TRUE(run_until([&] {
        GList* items = gtk_recent_manager_get_items(recent);
        const guint n = g_list_length(items);
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
        return n >= 10;
    }));
}

// Adding a folder through the chooser, as a person does: Ctrl+L, the path
// typed key by key, Open. The chooser opens at home, the typed folder joins
// the tree whole, a typed folder that does not exist is refused with a
// message and adds nothing, and neither the chooser nor the page says
// anything on the terminal (a GTK warning or critical is a fault of ours).
TEST(ScannerPage, AFolderTypedIntoTheChooserJoinsTheTreeWholeWithoutAWarning) {
    // Typing needs a display of its own (see typing_folder).
    private_display_t display;
    engine_home_t home;
    const std::string typed = typing_folder("ScannerPage");
    const std::string folder = typed + "/some/Folder";
    const std::string missing = typed + "/some/Missing";
    ASSERT_EQ(0, ::mkdir((typed + "/some").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->show();
        tree_test::rows_t rows(GTK_TREE_VIEW(page("multi_treeview")));
        use_recent_files(home.path);
        std::vector<std::unique_ptr<glib_warnings_t>> watched;
        for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "GdkPixbuf", "Pango"})
            watched.emplace_back(new glib_warnings_t(domain));

        const std::vector<std::string> tops = rows.top_titles();
        {
            chooser_user_t user;
            std::string opened_at;
            message_answer_t message;
            bool still_open = false;
            user.answer = [&](GtkDialog* dialog) {
                opened_at = shown_folder(GTK_FILE_CHOOSER(dialog));
                type_location(dialog, missing);
                click_accept(dialog, GTK_RESPONSE_ACCEPT, [&] { return message.answered(); });
                if (message.answered()) {
                    still_open = gtk_widget_get_visible(GTK_WIDGET(dialog));
                    click_response(dialog, GTK_RESPONSE_CANCEL);
                }
            };
            user.expect_dialog();
            gtk_button_clicked(GTK_BUTTON(page("plus_button")));
            EXPECT_EQ("Open directory", user.title);
            EXPECT_EQ(home.path, opened_at);
            EXPECT_TRUE(message.answered()) << "a missing folder was taken without a word";
            EXPECT_EQ("Path does not exist", message.text);
            EXPECT_EQ(missing, message.secondary);
            EXPECT_TRUE(still_open);
        }
        EXPECT_EQ(tops, rows.top_titles());

        chooser_user_t user;
        user.answer = [&](GtkDialog* dialog) {
            type_location(dialog, folder);
            click_accept(dialog, GTK_RESPONSE_ACCEPT);
        };
        user.expect_dialog();
        gtk_button_clicked(GTK_BUTTON(page("plus_button")));
        run_until([] { return !gtk_events_pending(); });
        EXPECT_TRUE(rows.has(folder, "")) << "the typed folder is not in the tree";
        for (const auto& w : watched)
            for (const std::string& m : w->messages())
                ADD_FAILURE() << "GLib said: " << m;
    }));
}

} // namespace
