// The scan page of the running program while it scans a file whose name is
// in no character set, or longer than any window: the page names the file
// being scanned readably, whole in the label's tooltip, and the main window
// stays within a screen 1024 pixels wide. The stand-in daemon keeps the
// file in hand as long as the test needs. The tests run with
// G_DEBUG=fatal-warnings: a toolkit warning ends the program. Each case in a
// child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <string>

#include <gtk/gtk.h>

#include "base/component.h"
#include "base/display_name.h"
#include "core/app_child.h"
#include "core/engine_home.h"
#include "core/pel_main.h"
#include "core/scan_modes_file.h"
#include "scanner/multi_dir_tree.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_tree_support.h"
#include "scanner/scanner_page.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;

const int small_screen = 1024;

// The daemon waits over every file whose path holds this, for longer than
// any test.
const char* const held = "held-by-the-daemon";

GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

std::string tooltip_of(GtkWidget* widget) {
    gchar* text = gtk_widget_get_tooltip_text(widget);
    const std::string out = text ? text : "";
    g_free(text);
    return out;
}

int laid_out_width(GtkWidget* window) {
    EXPECT_TRUE(run_until([window] { return gtk_widget_get_mapped(window); }));
    for (int i = 0; i < 3; ++i)
        run_until([] { return !gtk_events_pending(); });
    GtkAllocation allocation;
    gtk_widget_get_allocation(window, &allocation);
    return allocation.width;
}

// The folders of `dir` down to the file's own, made.
std::string make_file(const std::string& dir, const std::string& relative) {
    std::string path = dir;
    std::string::size_type from = 0;
    for (std::string::size_type slash; (slash = relative.find('/', from)) != std::string::npos; from = slash + 1) {
        path += "/" + relative.substr(from, slash - from);
        ::mkdir(path.c_str(), 0700);
    }
    path += "/" + relative.substr(from);
    std::ofstream(path) << "nothing here";
    return path;
}

std::string deep(std::size_t length) {
    std::string relative;
    for (char c = 'a'; relative.size() < length; ++c)
        relative += std::string(200, c) + "/";
    return relative;
}

} // namespace

// A row of a table: each row is a test of its own, in a process of its
// own, so that the outcome of one row says nothing of the next.
struct row_t {
    const char* name;
    std::string text;
};
void PrintTo(const row_t& row, std::ostream* out) { *out << row.name; }
std::string row_name(const ::testing::TestParamInfo<row_t>& info) { return info.param.name; }

class ScanOfAFile : public ::testing::TestWithParam<row_t> {};

TEST_P(ScanOfAFile, NamesItReadablyWithinTheScreen) {
    engine_home_t home({"DelayMs = 600000", std::string("DelayFor = ") + held});
    const std::string dir = home.path + "/to-scan";
    ::mkdir(dir.c_str(), 0700);
    const std::string file = make_file(dir, GetParam().text);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); })) << "the daemon never came up";
        pel::pel_scanner->set_es_rights(true);
        pel::pel_main()->switch_component("Scanner Panel");
        const bool no = false;
        pel::pel_scanner->scan({dir}, no, {}, no, 0, 0);
        GtkWidget* status = page("results_status");
        const std::string shown = pel_utils::display_path(file);
        EXPECT_TRUE(run_until([&] { return gtk_label_get_text(GTK_LABEL(status)) == shown; }))
            << gtk_label_get_text(GTK_LABEL(status));
        EXPECT_EQ(shown, tooltip_of(status));
        EXPECT_EQ(file, pel::pel_scanner->current());
        EXPECT_LE(laid_out_width(widget("window1")), small_screen);
    }));
}

INSTANTIATE_TEST_SUITE_P(ScanPageNames, ScanOfAFile,
                         ::testing::Values(row_t{"Latin1Bytes", std::string("r\xe9sum\xe9-") + held + ".doc"},
                                           row_t{"BytesThatAreNoText", std::string("photo\xff\xfe-") + held + ".jpg"},
                                           row_t{"NameOf250CharactersWithoutASpace",
                                                 std::string(230, 'n') + held + "\xe9"},
                                           row_t{"PathOf3800Characters", deep(3600) + held + ".bin"}),
                         row_name);

// A scan mode the person named at length: the list of modes and the
// label that names the chosen one shorten the name, the label's tooltip
// holds it whole, and the page stays within the screen.
TEST(ScanPageNames, ALongModeNameLeavesTheScannerPageWithinTheScreen) {
    engine_home_t home;
    const std::string name = "Weekly check of " + std::string(300, 'w');
    write_modes(home.kavex_dir(), {{name, {home.path}}});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::pel_main()->sc_panel()->show_modes_panel(true);
        GtkTreeView* modes = GTK_TREE_VIEW(page("modes_treeview"));
        select_mode(modes, name);
        GtkWidget* label = page("scan_mode_label");
        EXPECT_EQ(name, gtk_label_get_text(GTK_LABEL(label)));
        EXPECT_EQ(name, tooltip_of(label));
        EXPECT_LE(laid_out_width(widget("window1")), small_screen);
        EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))));
    }));
}

// A folder named in bytes that are no text, in the tree of scan targets:
// listed readably, the row keeping the name's bytes for the scan.
TEST(ScanPageNames, AFolderNamedInAnyBytesIsListedReadably) {
    tree_test::crafted_home_t home;
    const std::string name = "photos d'\xe9t\xe9 \xff";
    ::mkdir(home.p(name).c_str(), 0755);
    tree_test::in_program(home, [&] {
        GtkTreeView* view = tree_test::scanner_view();
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        tree_test::rows_t rows(view);
        const char* const home_row = "Home directory";
        rows.expand(home_row, home.path);
        GtkTreeIter row = rows.at(home_row, home.p(name));
        EXPECT_EQ(name, rows.str(&row, tree_test::rows_t::col_text));
        gtk_tree_view_column_cell_set_cell_data(gtk_tree_view_get_column(view, 0), rows.model(), &row, FALSE, FALSE);
        std::string shown;
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(view, 0)));
        for (GList* c = cells; c; c = c->next)
            if (GTK_IS_CELL_RENDERER_TEXT(c->data)) {
                gchar* text = nullptr;
                g_object_get(c->data, "text", &text, nullptr);
                shown = text ? text : "";
                g_free(text);
            }
        g_list_free(cells);
        EXPECT_EQ(pel_utils::display_path(name), shown);
        // Drawn, as a person sees it.
        gtk_widget_queue_draw(GTK_WIDGET(view));
        kavex_test::run_pending();
    });
}
