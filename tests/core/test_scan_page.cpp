// The scan page and its statistics in the running program, as start-up
// builds them, driven through their widgets; each test in a child process of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_homes.h"
#include "agent/agent.h"
#include "conf/agent_app_id.h"
#include "agent/agent_test_support.h"
#include "agent/pel_agent.h"
#include "journaled.h"
#include "app_child.h"
#include "base/folder_names.h"
#include "result_lists.h"
#include "key_press.h"
#include "base/chooser_user.h"
#include "base/dialog_answer.h"
#include "base/gtk_test_support.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/values.h"
#include "base/xml_form.h"
#include "pel_program.h"
#include "quarantine/quarantine.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"
#include "scanner/scan_page.h"
#include "scanner/scan_page_stats.h"
#include "threats/file_result.h"
#include "threats/report_helpers.h"
#include "journal/journal.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel::file_result_t;
using pel_test::exit_code;
using kavex::parser::entry_t;

enum { col_name = 1, col_action = 4 };

// Looks up a widget by name in the main program's "Scanner Panel" component. Every test reaches
// the page's controls through this, so they must be widgets of that component.
GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

// Reads the text of a GtkLabel. The widget passed must be a label, because the cast does not
// convert anything else.
std::string label(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(w)); }

// Asks the results tree view for its model again on each call, so the model is always the one
// currently set on the view.
GtkTreeModel* model() { return gtk_tree_view_get_model(GTK_TREE_VIEW(page("results_treeview"))); }

// Name and action text of each top-level row.
std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<std::pair<std::string, std::string>> out;
    // model() is fetched again for each cell. The row iterator comes from the same model, so both
    // cells are read from the row being visited.
    kavex_test::each_row(model(), [&](GtkTreeIter* row) {
        out.emplace_back(kavex_test::cell_text(model(), row, col_name),
                         kavex_test::cell_text(model(), row, col_action));
    });
    return out;
}

// Selects the top-level row whose name column equals `path`. The row's index in rows() becomes the
// nth child of the root, which relies on rows() listing the rows in model order. No other rows are
// unselected first, so callers that need a single selected row clear the selection themselves.
void select_row(const std::string& path) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(page("results_treeview")));
    const auto shown = rows();
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        if (shown[i].first != path)
            continue;
        GtkTreeIter it;
        // ASSERT_TRUE in a void helper only returns from this helper, not from the test. A missing
        // child would otherwise leave the iterator unset before it is selected.
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &it, nullptr, i));
        gtk_tree_selection_select_iter(selection, &it);
        return;
    }
    // Reached only when no shown row carries the name. The test then fails and names the missing
    // row.
    FAIL() << "no row " << path;
}

// Making a check item of the action menu active picks the action the neutralise button will run.
// The button's label follows it, for example "Remove" after menuitem_delete.
void choose(const char* item) { gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(page(item)), TRUE); }

// Builds the single parser entry that stats.add takes for one object, with the given entry type
// and group.
std::vector<entry_t> entries_of(const std::string& path, kavex::parser::entry_type type,
                                kavex::parser::entry_global_type group) {
    return {entry_t(0, path, type, group, "V")};
}

// A statistics panel on a private copy of the page's form, shown in its own
// window, with a scan under way whose count is the test's.
struct private_panel_t {
    // Loads a fresh copy of the page's form from the glade file under the program's bin directory
    // and shows its window1. The statistics are built on that form, using `file` as their storage,
    // and their scanned count always returns `scanned`. The statistics test builds a second panel
    // on the same file and expects the stored counts to come back.
    private_panel_t(const std::string& file, std::uint64_t scanned)
        : form(pel::values::kavex_bin_dir() + "/doc/kavex-pel/scanner_window2.glade") {
        form.init_form();
        gtk_widget_show_all(form.xml()->get("window1"));
        stats.reset(new pel::sc_results_stats_t(form.xml(), file, [scanned] { return scanned; }));
        // The statistics are started as a running scan so that the scanned count is used; the
        // statistics test expects it to be shown as the scanned label.
        stats->scan_begins(false);
    }
    GtkWidget* widget(const std::string& name) const { return form.xml()->get(name.c_str()); }
    // Gives the requested width of the "<name>_stripe" widget. GTK reports -1 while no width has
    // been requested, so the value is only meaningful once the stripe has been drawn.
    int width(const std::string& name) const {
        int w = 0;
        gtk_widget_get_size_request(widget(name + "_stripe"), &w, nullptr);
        return w;
    }
    // The form is declared before the statistics. It is therefore built first, and it is destroyed
    // after them, so the statistics never outlive the widgets they draw into.
    pel::xml_form_t form;
    std::unique_ptr<pel::sc_results_stats_t> stats;
};

TEST(ScanPage, StatisticsStripesWorkInPairs) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        using namespace kavex::parser;
        private_panel_t panel(home.path + "/private_stats", 1000);
        pel::sc_results_stats_t& stats = *panel.stats;
        // Each read error is added under its own path and counts as one skipped object, which
        // gives 3 on the skipped label.
        for (int i = 0; i < 3; ++i)
            stats.add("/h/e" + std::to_string(i), entries_of("/h/e", entry_read_error, global_error));
        // The two probable infections count as suspicious, so the suspicious label shows 2 and the
        // suspicious stripe has a full size of 2.
        for (int i = 0; i < 2; ++i)
            stats.add("/h/s" + std::to_string(i), entries_of("/h/s", entry_probably_infected, global_threat));
        // The labels are read only after update_view, which moves the added counts onto the form.
        stats.update_view();
        EXPECT_EQ("1000", label(panel.widget("scanned_label")));
        EXPECT_EQ("3", label(panel.widget("skipped_label")));
        EXPECT_EQ("2", label(panel.widget("suspicious_label")));
        // Full size 50: scanned full, skipped 0.003 of it; the stripe is
        // full size x length + 12 pixels wide.
        // No infected: the suspicious stripe has full size 2 and is full,
        // infected and malicious have full size 0. Widths change as drawn.
        const std::vector<std::pair<std::string, int>> expected = {
            {"scanned", 62}, {"skipped", 12}, {"suspicious", 14}, {"infected", 12}, {"malicious", 12}};
        // Worked widths: scanned is 50 × 1 + 12 = 62, and skipped is 50 × 0.003 + 12 = 12.15,
        // drawn as 12. Suspicious is 2 × 1 + 12 = 14. Infected and malicious are 0 + 12 = 12. The
        // wait ends once every stripe matches; the checks below name any stripe that still
        // differs.
        run_until([&] {
            for (const auto& e : expected)
                if (panel.width(e.first) != e.second)
                    return false;
            return true;
        });
        for (const auto& e : expected)
            EXPECT_EQ(e.second, panel.width(e.first)) << e.first;
        // The two suspicious entries count as threats. After clear() there are none, and a single
        // infected entry brings the flag back.
        EXPECT_TRUE(stats.threats_found());
        stats.clear();
        EXPECT_FALSE(stats.threats_found());
        stats.add("/h/i", entries_of("/h/i", entry_infected, global_threat));
        EXPECT_TRUE(stats.threats_found());
        // Writes the counts to private_stats. The panel below, whose scanned count is 0, is built
        // on the same file and must read them back.
        stats.store();

        // Read back as it was stored.
        private_panel_t again(home.path + "/private_stats", 0);
        // The loaded counts reach the labels only through update_view, as they do for added ones.
        again.stats->update_view();
        EXPECT_TRUE(again.stats->threats_found());
        EXPECT_EQ("1", label(again.widget("infected_label")));
    }));
}

TEST(ScanPage, ADamagedStatisticsFileIsLoggedAndIgnored) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        const std::string file = home.path + "/damaged_stats";
        // Writes a file that opens like a serialization archive but whose body cannot be read.
        // Building the panel on it must neither throw nor keep any count, so the threat label
        // stays at "0".
        std::ofstream(file) << "22 serialization::archive 18 0 0 7 garbage";
        private_panel_t panel(file, 0);
        EXPECT_FALSE(panel.stats->threats_found());
        EXPECT_EQ("0", label(panel.widget("threats_label")));
    }));
}

TEST(ScanPage, NeutralisedRecordsAndTheButtonsMenu) {
    quiet_home_t home;
    // The found file is created before the app's child process starts, so the scan result below
    // can take its identity and the quarantine can move it.
    const std::string dir = home.path + "/found";
    ::mkdir(dir.c_str(), 0755);
    const std::string virus = dir + "/virus.bin";
    std::ofstream(virus) << "virus";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        EXPECT_EQ("00:00:00", label(page("timer_label")));
        // As a scan adds it, with the file the daemon read.
        const file_result_t found(virus, file_result_t::src_scanner, virus + " infected with V\n", 1,
                                  kavex::ipc::action_status_nothing);
        // The infected row is added with its parsed report and the identity of the file on disk.
        // The read-error row below is added from its result alone.
        sc->add(found, pel::parse_report(found.report), pel::file_identity_t::of(virus));
        sc->add(file_result_t("/h/err", file_result_t::src_scanner, "/h/err - read error!\n", 1,
                              kavex::ipc::action_status_nothing));
        // Only the infected row is counted as a notification; the read error adds none.
        EXPECT_EQ(1, sc->number_of_notifies());

        // Cure is offered only for curable rows; another action always.
        choose("menuitem_cure");
        select_row("/h/err");
        // A predicate that is already true lets the pending GTK events run once, so the button's
        // sensitivity reflects the new selection.
        run_until([] { return true; });
        EXPECT_FALSE(GTK_WIDGET_SENSITIVE(page("neutralize_button")));
        choose("menuitem_delete");
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("neutralize_button")));
        EXPECT_EQ("Remove", label(page("neutralize_button_label")));

        // Move to quarantine from the button: the row reads "moved".
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(page("results_treeview"))));
        choose("menuitem_quarantine");
        EXPECT_EQ("Move to quarantine", label(page("neutralize_button_label")));
        select_row(virus);
        // The click moves the file into the quarantine under the test's home. The row then reads
        // "moved" and the notification count drops to 0, because the only infected row has been
        // dealt with.
        g_signal_emit_by_name(page("neutralize_button"), "clicked");
        EXPECT_FALSE(pel_test::exists(virus));
        const auto shown = rows();
        ASSERT_EQ(2u, shown.size());
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), std::make_pair(virus, std::string("moved"))) != shown.end());
        EXPECT_EQ(0, sc->number_of_notifies());

        // The end of a scan with threats counted, as the scanner's hand-over
        // tells it.
        sc->scanner_finished(pel::scan_outcome_t());
        EXPECT_NE(std::string::npos, label(page("results_status_label")).find("Scanning finished"));
        EXPECT_NE(std::string::npos, label(page("results_status_label")).find("Threats have been detected."));
        // The journal entry is awaited rather than read at once. The test matches the entry on its
        // text, its type and the "Scanner" component together.
        EXPECT_TRUE(run_until([] {
            for (const auto& m : pel::journal()->get_messages())
                if (m.text == "Scanning finished" && m.type == pel::notify::scanning_finished &&
                    m.component == "Scanner")
                    return true;
            return false;
        }));
        pel::scan_outcome_t stopped;
        stopped.stopped = true;
        // An outcome whose stopped flag is set makes the status read as terminated rather than
        // finished.
        sc->scanner_terminated(stopped);
        EXPECT_NE(std::string::npos, label(page("results_status_label")).find("Scanning terminated."));
    }));
    // The quarantine is opened after the child process has exited, on the same home, with the
    // largest uint32_t value for each of its three limit arguments. It must hold exactly the one
    // moved file, under its original path.
    pel::quarantine_t store(home.kavex_dir() + "/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    ASSERT_EQ(1u, store.get_file_list().size());
    EXPECT_EQ(virus, store.get_file_list()[0]->status.original_name);
}

// Tab reaches the page's action button, not only its menu's arrow, and space
// there acts on the selected row.
TEST(ScanPage, TheActionButtonIsReachedFromTheKeyboard) {
    quiet_home_t home;
    const std::string virus = home.path + "/virus.bin";
    std::ofstream(virus) << "virus";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The window is shown so that the list gets mapped and can take keyboard focus; an
        // unmapped window receives no key presses.
        pel::pel_main()->show();
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        const file_result_t found(virus, file_result_t::src_scanner, virus + " infected with V\n", 1,
                                  kavex::ipc::action_status_nothing);
        pel::pel_main()->sc_results()->add(found, pel::parse_report(found.report), pel::file_identity_t::of(virus));
        choose("menuitem_quarantine");
        select_row(virus);
        GtkWidget* list = page("results_treeview");
        GtkWidget* window = gtk_widget_get_toplevel(list);
        // Keyboard focus is given only once the list is mapped. Before that, the toplevel has no
        // window to send keys to.
        ASSERT_TRUE(run_until([&] { return GTK_WIDGET_MAPPED(list); }));
        kavex_test::give_keyboard_to(window);
        // The button's own button, not the toggle of its menu.
        const auto on_action = [&] {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            return focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus) &&
                   gtk_widget_is_ancestor(focus, page("neutralize_button"));
        };
        // From New scan, the control before it, Tab goes into the toolbar.
        gtk_widget_grab_focus(page("new_scanning_button"));
        // One Tab from New scan must land on the action button. Landing on the menu toggle fails
        // on_action.
        kavex_test::press_key_in(window, GDK_Tab);
        ASSERT_TRUE(on_action());
        kavex_test::press_key_in(window, GDK_space);
        // Space on the focused button runs the chosen action, quarantine, on the selected row. The
        // file's disappearance is awaited, and then the row must read "moved".
        EXPECT_TRUE(run_until([&] { return !pel_test::exists(virus); }));
        const auto shown = rows();
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), std::make_pair(virus, std::string("moved"))) != shown.end());
    }));
}

// Enter or space on a row of the list (which allows several rows selected)
// leaves the button usable, and GTK has nothing to complain of.
TEST(ScanPage, ActivatingTheCursorRowKeepsTheButtonUsable) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_results()->add(file_result_t("/h/a", file_result_t::src_scanner, "/h/a infected with V\n",
                                                         1, kavex::ipc::action_status_nothing));
        choose("menuitem_delete");
        GtkTreeView* view = GTK_TREE_VIEW(page("results_treeview"));
        // The cursor is placed on the first row before the row is selected, so the keybinding
        // signal below acts on a real cursor row.
        GtkTreePath* first = gtk_tree_path_new_first();
        gtk_tree_view_set_cursor(view, first, nullptr, FALSE);
        gtk_tree_path_free(first);
        select_row("/h/a");
        ASSERT_EQ(1, gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view)));
        gboolean handled = FALSE;
        // Collects the messages GTK logs in its "Gtk" domain while this object lives. Any warning
        // raised by the activation ends up here.
        glib_warnings_t gtk_says("Gtk");
        // Emits the signal that Enter or space sends on a list row; TRUE asks for editing to
        // start, and `handled` receives the signal's return value.
        g_signal_emit_by_name(view, "select-cursor-row", TRUE, &handled);
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("neutralize_button")));
        // front() is only evaluated when the expectation fails. gtest streams the message only on
        // failure, which here means the list is not empty.
        EXPECT_TRUE(gtk_says.messages().empty()) << gtk_says.messages().front();
    }));
}

// Where a shown widget's window is on the screen.
GdkPoint screen_origin(GdkWindow* window) {
    // Starts at 0,0 so the point is defined even if GDK leaves it unset. gdk_window_get_origin
    // gives root-window coordinates.
    GdkPoint at{0, 0};
    gdk_window_get_origin(window, &at.x, &at.y);
    return at;
}

// The menu of the list's rows from the keyboard, as GTK's lists give it:
// Menu, or Shift+F10, opens it for the selected row, below that row (not at
// the pointer, which the test display keeps in its corner), its first item
// chosen; Escape closes it. With no row selected the keys open nothing.
TEST(ScanPage, TheRowsMenuOpensFromTheKeyboardBelowTheSelectedRow) {
    // Each key is tried with its modifiers, and the name is used to label the failures that belong
    // to it.
    const struct {
        const char* name;
        guint key;
        guint modifiers;
    } keys[] = {{"Menu", GDK_Menu, 0}, {"Shift+F10", GDK_F10, GDK_SHIFT_MASK}};
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->show();
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        for (const std::string name : {"/h/a", "/h/b", "/h/c"})
            pel::pel_main()->sc_results()->add(file_result_t(
                name, file_result_t::src_scanner, name + " infected with V\n", 1, kavex::ipc::action_status_nothing));
        GtkTreeView* view = GTK_TREE_VIEW(page("results_treeview"));
        GtkWidget* list = GTK_WIDGET(view);
        GtkWidget* window = gtk_widget_get_toplevel(list);
        GtkWidget* menu = page("popup_menu");
        // Laid out, with room for its rows.
        ASSERT_TRUE(run_until([&] {
            GtkAllocation size;
            gtk_widget_get_allocation(list, &size);
            return GTK_WIDGET_MAPPED(list) && size.height > 100;
        }));
        kavex_test::give_keyboard_to(window);
        gtk_widget_grab_focus(list);
        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            // With the selection cleared, the key must leave the menu hidden. The same key is then
            // pressed again once /h/b is selected.
            gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
            kavex_test::press_key_in(window, k.key, k.modifiers);
            EXPECT_FALSE(gtk_widget_get_visible(menu)) << "a menu for no row";

            select_row("/h/b");
            kavex_test::press_key_in(window, k.key, k.modifiers);
            ASSERT_TRUE(run_until([&] { return GTK_WIDGET_MAPPED(menu); }));
            // The menu opens with its first item, cure, already active, as a keyboard-opened menu
            // is expected to.
            EXPECT_EQ(page("popup_menuitem_cure"), GTK_MENU_SHELL(menu)->active_menu_item);
            // The row's band on the screen, and the list's.
            GtkTreePath* b = nullptr;
            // The path of /h/b is found from its index among the three rows, which rows() lists in
            // model order.
            for (int i = 0; i < 3 && !b; ++i)
                if (rows()[static_cast<std::size_t>(i)].first == "/h/b")
                    b = gtk_tree_path_new_from_indices(i, -1);
            ASSERT_TRUE(b);
            GdkRectangle row;
            // The cell area is given in bin-window coordinates. Adding the bin window's screen
            // origin turns it into a screen position that can be compared with the menu's window.
            gtk_tree_view_get_cell_area(view, b, nullptr, &row);
            gtk_tree_path_free(b);
            const GdkPoint bin = screen_origin(gtk_tree_view_get_bin_window(view));
            const GdkPoint shown = screen_origin(gtk_widget_get_window(list));
            GtkAllocation size;
            gtk_widget_get_allocation(list, &size);
            const GdkPoint at = screen_origin(gtk_widget_get_window(gtk_widget_get_toplevel(menu)));
            // The menu's left edge must fall inside the list's horizontal span, measured from the
            // list's own window and its allocated width.
            EXPECT_LE(shown.x, at.x);
            EXPECT_LT(at.x, shown.x + size.width);
            // Its top edge at the row's bottom edge, a pixel either way.
            const int row_bottom = bin.y + row.y + row.height;
            EXPECT_LE(row_bottom - 1, at.y) << "the row is at " << bin.y + row.y;
            EXPECT_LE(at.y, row_bottom + 1) << "the row is at " << bin.y + row.y;

            // Escape must close the menu before the next key is tried, because the loop expects it
            // hidden at the start.
            kavex_test::press_key_in(window, GDK_Escape);
            EXPECT_TRUE(run_until([&] { return !gtk_widget_get_visible(menu); }));
        }
    }));
}

TEST(ScanPage, AListWithoutUnprocessedThreatsIsNotKept) {
    quiet_home_t home;
    // Each app_passes runs the app again on the same home, so the list only carries over between
    // runs through what store() writes.
    ASSERT_TRUE(app_passes(home.path, {}, [&] {
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        sc->add(file_result_t("/h/a", file_result_t::src_scanner, "/h/a infected with V\n", 1,
                              kavex::ipc::action_status_nothing));
        // One infected row with no action taken is an unprocessed threat, so this list is stored
        // and restored by the next run.
        sc->store();
    }));
    ASSERT_TRUE(app_passes(home.path, {}, [&] {
        EXPECT_EQ(1u, rows().size()) << "an unprocessed threat keeps the list";
        // The second result for /h/a reports it as removed. After that, no unprocessed threat is
        // left when the list is stored.
        pel::pel_main()->sc_results()->add(
            file_result_t("/h/a", file_result_t::src_scanner, "", 2, kavex::ipc::action_status_removed));
        pel::pel_main()->sc_results()->store();
    }));
    // A third run finds no rows, because a list without unprocessed threats is not kept.
    EXPECT_TRUE(app_passes(home.path, {}, [&] { EXPECT_TRUE(rows().empty()); }));
}

int selected_rows() {
    // Counts the selected rows of the results list. The copy test expects 1 while every chooser is
    // cancelled and 0 after the real copy.
    return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(page("results_treeview"))));
}

// Cancel, Escape or closing the folder chooser of Copy is no answer, from the
// pop-up menu as from the neutralise button: nothing is said or copied, and
// the threat stays selected with the button usable. A folder chosen at last
// copies it.
TEST(ScanPage, CopyWithoutAChosenFolderKeepsTheSelectionAndSaysNothing) {
    quiet_home_t home;
    const std::string virus = home.path + "/virus.bin";
    std::ofstream(virus) << "virus";
    // The target folder exists before the app starts, so the chooser can be pointed at it for the
    // final copy.
    const std::string folder = home.path + "/copies";
    ::mkdir(folder.c_str(), 0700);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->show();
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        pel::pel_main()->sc_results()->add(file_result_t(
            virus, file_result_t::src_scanner, virus + " infected with V\n", 1, kavex::ipc::action_status_nothing));
        // The move item is the action whose chooser is titled "Open directory" and which copies
        // rather than moves: the file stays where it was.
        choose("menuitem_move");
        select_row(virus);
        const struct {
            const char* from;
            void (*copy)();
        } starts[] = {
            {"pop-up menu", [] { gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_move"))); }},
            {"neutralise button", [] { g_signal_emit_by_name(page("neutralize_button"), "clicked"); }},
        };
        const struct {
            const char* way;
            void (*answer)(GtkDialog*);
        } answers[] = {
            {"Cancel", [](GtkDialog* d) { click_response(d, GTK_RESPONSE_CANCEL); }},
            {"Escape", press_escape},
            {"window closed", close_window},
        };
        // Every way of starting the copy is paired with every way of refusing the chooser, which
        // gives 2 × 3 = 6 rounds. A trace labels each round.
        for (const auto& s : starts) {
            for (const auto& a : answers) {
                SCOPED_TRACE(std::string(s.from) + ", " + a.way);
                // A fresh chooser user is set up in each round, before the action that opens the
                // chooser, so each round's answer is given to its own dialog.
                chooser_user_t user;
                user.answer = a.answer;
                user.expect_dialog();
                s.copy();
                EXPECT_EQ("Open directory", user.title);
                // After a refused chooser, the one threat must still be selected and the button
                // must stay usable for the next round.
                EXPECT_EQ(1, selected_rows());
                EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("neutralize_button")));
                EXPECT_EQ(nullptr, shown_window(is_message_dialog)) << "a message over the page";
            }
        }
        chooser_user_t user;
        // The chooser is pointed at the folder, and it is answered only once it reports that
        // folder as its file name. This avoids accepting before the selection has settled.
        user.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_filename(c, folder.c_str()); };
        user.ready = [&](GtkFileChooser* c) { return filename_is(c, folder); };
        user.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
        user.expect_dialog();
        g_signal_emit_by_name(page("neutralize_button"), "clicked");
        // The journal keeps its order: once the copy is in, what the
        // cancelled choosers might have said is in too.
        EXPECT_TRUE(journaled(pel::notify::info, "Pelmora", "All threats are copied"));
        // Every message of the Scanner component is checked, including any left by the six refused
        // choosers. None of them may be an error.
        for (const auto& m : pel::journal()->get_messages()) {
            if (m.component == "Scanner") {
                EXPECT_NE(pel::notify::errors, m.type) << m.text;
            }
        }
        // The copy is written gzip-compressed under the file's name with ".gz" added, and the
        // found file itself stays in place.
        EXPECT_TRUE(pel_test::exists(folder + "/virus.bin.gz"));
        EXPECT_TRUE(pel_test::exists(virus));
        // A finished copy clears the selection, unlike the refused rounds above.
        EXPECT_EQ(0, selected_rows());
    }));
}

TEST(ScanPage, NewScanAsksBeforeDiscardingUnprocessedThreats) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        sc->add(file_result_t("/h/a", file_result_t::src_scanner, "/h/a infected with V\n", 1,
                              kavex::ipc::action_status_nothing));
        {
            // Each answer lives in its own block, so it handles only the dialog opened by the
            // click inside that block and is gone before the next click.
            dialog_answer_t no([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_TRUE(no.answered());
        }
        // Cancelling keeps the unprocessed row and leaves New scan usable.
        EXPECT_EQ(1u, rows().size());
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("new_scanning_button")));
        {
            dialog_answer_t yes([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); });
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_TRUE(yes.answered());
        }
        // Confirming discards the list and resets the notification count, the timer and the threat
        // count.
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(0, sc->number_of_notifies());
        EXPECT_EQ("00:00:00", label(page("timer_label")));
        EXPECT_EQ("0", label(page("threats_label")));
    }));
}

TEST(ScanPage, CopyingToAFolderThatIsGoneCopiesNothing) {
    quiet_home_t home;
    const std::string virus = home.path + "/virus.bin";
    std::ofstream(virus) << "virus";
    // The folder exists when the chooser looks at it, so it can be chosen; it is removed only at
    // the moment of answering.
    const std::string gone = home.path + "/gone";
    ::mkdir(gone.c_str(), 0700);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->show();
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        pel::pel_main()->sc_results()->add(file_result_t(
            virus, file_result_t::src_scanner, virus + " infected with V\n", 1, kavex::ipc::action_status_nothing));
        select_row(virus);
        // The folder is chosen, then vanishes before the copy starts.
        chooser_user_t user;
        user.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_filename(c, gone.c_str()); };
        user.ready = [&](GtkFileChooser* c) { return filename_is(c, gone); };
        // The folder is removed before the dialog is accepted. The copy therefore starts against a
        // directory that no longer exists.
        user.answer = [&](GtkDialog* d) {
            ::rmdir(gone.c_str());
            gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
        };
        user.expect_dialog();
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_move")));
        // The error text carries the system's message for the missing directory. No success line
        // may appear, and the found file stays.
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner", "Bad directory selected: No such file or directory"));
        EXPECT_TRUE(pel_test::exists(virus));
        EXPECT_FALSE(pel_test::exists(gone));
        for (const auto& m : pel::journal()->get_messages())
            EXPECT_NE("All threats are copied", m.text);
    }));
}

// A threat whose copy cannot be made (its file gone since it was found, as a
// file the person may not read): the journal says why, and never that all
// threats are copied.
TEST(ScanPage, AThreatThatCannotBeCopiedIsToldAndNotAllAreSaidCopied) {
    quiet_home_t home;
    const std::string virus = home.path + "/virus.bin";
    // The found file is never created, so the gzip step of the copy fails for it even though the
    // folder is valid.
    const std::string folder = home.path + "/copies";
    ::mkdir(folder.c_str(), 0700);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->show();
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(false);
        pel::pel_main()->sc_results()->add(file_result_t(
            virus, file_result_t::src_scanner, virus + " infected with V\n", 1, kavex::ipc::action_status_nothing));
        select_row(virus);
        chooser_user_t user;
        user.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_filename(c, folder.c_str()); };
        user.ready = [&](GtkFileChooser* c) { return filename_is(c, folder); };
        user.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
        user.expect_dialog();
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_move")));
        // The prefix test asks whether the message starts with "Copying error: gzip: ". The rest
        // of the text is gzip's own and is not checked.
        ASSERT_TRUE(run_until([] {
            for (const auto& m : pel::journal()->get_messages())
                if (m.text.rfind("Copying error: gzip: ", 0) == 0)
                    return true;
            return false;
        }));
        // The pending work is drained before the journal is searched, so a late "All threats are
        // copied" would be seen.
        ASSERT_TRUE(queue_drained());
        for (const auto& m : pel::journal()->get_messages())
            EXPECT_NE("All threats are copied", m.text);
        // The failed copy must leave nothing behind in the target folder.
        EXPECT_TRUE(kavex_test::names_in(folder).empty());
    }));
}

// The object and its treatment bits of each record of one statistics message.
std::vector<std::pair<std::string, unsigned>> stat_records(const agent_test::request_t& request) {
    // The record count is followed by the fields of each record, in the fixed order below. Each
    // field is read to move past it, and only the object and the last number are kept.
    agent_test::wire_t w = request.fields();
    std::vector<std::pair<std::string, unsigned>> out;
    // A count of zero gives an empty list; the loop reads exactly as many records as the message
    // declares.
    for (std::uint32_t n = w.u32(); n > 0; --n) {
        const std::string object = w.str();
        w.u32(); // object type
        w.str(); // user
        w.str(); // infection
        w.u32(); // infection type
        out.emplace_back(object, w.u32());
    }
    return out;
}

// Every record of the page comes from the scanner: the hand-over adds only
// the scanner's results, and the file actions keep the monitor's off it.
TEST(ScanPage, NewScanInCentralProtectionReportsEachUnprocessedThreatAsIgnored) {
    quiet_home_t home;
    agent_test::agent_site_t site;
    // The configuration is written before the app starts, pointing the agent at the test site's
    // address, so the app connects there.
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nAgentAddress = " << site.address() << "\n";
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::agent()->set_es_mode(true);
        // Requests that tell the scanner's connection from the monitor's.
        pel::agent()->i_am(pel_agent::scanner_app_id(), "u", "");
        pel::agent()->i_am(pel_agent::warlin_app_id(), "u", "");
        const auto hello = agent_test::requests_of(site.record, 0x2012);
        ASSERT_LE(2u, hello.size());
        const int scanner_conn = hello[hello.size() - 2].conn;
        ASSERT_NE(scanner_conn, hello.back().conn);

        pel::pel_main()->switch_component("Scanner Panel");
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        const auto found = [](const std::string& path, kavex::ipc::action_status_t s) {
            return file_result_t(path, file_result_t::src_scanner, path + " infected with EICAR-Test-File\n", 1, s);
        };
        sc->add(found("/h/one", kavex::ipc::action_status_nothing));
        sc->add(found("/h/two", kavex::ipc::action_status_nothing));
        // The cured and removed rows are already processed. Only /h/one and /h/two count as
        // unprocessed threats.
        sc->add(found("/h/cured", kavex::ipc::action_status_cured));
        sc->add(found("/h/removed", kavex::ipc::action_status_removed));
        // Only the statistics requests sent after this point are checked. That count is taken
        // here.
        const std::size_t before = agent_test::requests_of(site.record, 0x2013).size();
        {
            dialog_answer_t yes([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); });
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_TRUE(yes.answered());
        }
        const auto all = agent_test::requests_of(site.record, 0x2013);
        // One new request is expected for each of the two unprocessed rows, and none for the cured
        // or removed rows.
        ASSERT_EQ(before + 2, all.size());
        const std::vector<agent_test::request_t> sent(all.begin() + before, all.end());
        const unsigned ignored = 0x4000000;
        std::vector<std::string> objects;
        for (const auto& request : sent) {
            const auto records = stat_records(request);
            ASSERT_EQ(1u, records.size());
            objects.push_back(records[0].first);
            // Each record must carry the ignored bit and must arrive on the scanner's connection,
            // not the monitor's.
            EXPECT_TRUE(records[0].second & ignored) << records[0].first;
            EXPECT_EQ(scanner_conn, request.conn) << records[0].first;
        }
        // The two requests may come in either order, so the objects are sorted before they are
        // compared.
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ((std::vector<std::string>{"/h/one", "/h/two"}), objects);
        EXPECT_TRUE(rows().empty());
    }));
}

// The names files were renamed to in `dir`, in the order of the renames.
class renames_t {
public:
    // The watch is non-blocking and reports only names moved into `dir`. The constructor throws if
    // either the instance or the watch cannot be set up.
    explicit renames_t(const std::string& dir) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO) < 0)
            throw std::runtime_error("cannot watch " + dir);
    }
    ~renames_t() { ::close(fd_); }
    // The object owns its inotify descriptor, so copying is forbidden; a copy would close the same
    // descriptor twice.
    renames_t(const renames_t&) = delete;
    renames_t& operator=(const renames_t&) = delete;

    // Reads until the non-blocking descriptor has nothing left, then returns every name collected
    // so far, including those from earlier calls.
    std::vector<std::string> read_all() {
        // The buffer is aligned for inotify_event, so the headers can be read in place.
        alignas(inotify_event) char buf[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                // Events without a name (len 0) are skipped. Each event takes its header plus
                // `len` bytes of name, and the pointer steps over both.
                if (e->len)
                    names_.push_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        return names_;
    }

private:
    int fd_;
    std::vector<std::string> names_;
};

// Where the last write of `name` stands among the renames.
std::ptrdiff_t last_write(const std::vector<std::string>& names, const std::string& name) {
    // Searches from the end, so a name renamed several times is found at its last occurrence.
    const auto it = std::find(names.rbegin(), names.rend(), name);
    // base() of a reverse iterator points one past its element, so subtracting 1 gives the
    // element's index. For {a, b, a} and "a" this is 3 − 1 = 2. -1 means the name never appeared.
    return it == names.rend() ? -1 : std::distance(names.begin(), it.base()) - 1;
}

TEST(ScanPage, SigtermWritesTheListAndItsStatisticsBetweenTheResultsAndTheJournal) {
    quiet_home_t home;
    // The program is run at the info level, and the start-up line it prints is the signal that it
    // is ready.
    pel_test::pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for("Kavex for Linux 6.0.2.3  started")) << program.output();
    // The watch starts after start-up, so only renames caused by the shutdown are recorded.
    renames_t renames(home.kavex_dir());
    program.signal(SIGTERM);
    // The process is expected to exit with code 15 after the signal.
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();
    for (const char* file : {"/.results", "/.sc_results", "/.sc_results_stats", "/.journal"})
        EXPECT_TRUE(pel_test::exists(home.kavex_dir() + file)) << file;
    // Every state file is written to a new name and renamed into place.
    const std::vector<std::string> names = renames.read_all();
    const std::ptrdiff_t results = last_write(names, ".results");
    const std::ptrdiff_t list = last_write(names, ".sc_results");
    const std::ptrdiff_t stats = last_write(names, ".sc_results_stats");
    const std::ptrdiff_t journal = last_write(names, ".journal");
    // The results file must have been renamed at all. Then each file's last rename must follow the
    // previous one: results, then the list, then its statistics, then the journal.
    ASSERT_LE(0, results);
    EXPECT_LT(results, list);
    EXPECT_LT(list, stats);
    EXPECT_LT(stats, journal);
}

} // namespace
