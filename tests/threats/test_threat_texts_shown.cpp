// Threats named by outside texts in the running program: the monitor's
// threat pop-up for a file whose name is in no character set or thousands
// of characters long, and the rows of the two result lists for such files.
// What is shown is readable text, whole in a tooltip, within a screen 1024
// pixels wide and, for the pop-up, within the screen's height; what the
// program keeps and acts on is the name's own bytes. The tests run with
// G_DEBUG=fatal-warnings: a toolkit warning ends the program. Each case in a
// child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/cell_text.h"
#include "base/component.h"
#include "base/display_name.h"
#include "core/app_child.h"
#include "core/app_homes.h"
#include "core/threat_popup.h"
#include "core/pel_main.h"
#include "core/pel_program.h"
#include "scanner/scan_page.h"
#include "scanner/scanner_page.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using kavex_test::shown_in_cell;
using pel::file_result_t;

const int small_screen = 1024;

std::string long_path(std::size_t length) {
    std::string path;
    while (path.size() < length)
        path += "/folder" + std::to_string(10000 + path.size() % 90000);
    return path + "/file.exe";
}

const std::string latin1_name = "/tmp/r\xe9sum\xe9 d'\xe9t\xe9.doc";
const std::string broken_name = "/tmp/photo\xff\xfe-2024.jpg";

void settle() {
    for (int i = 0; i < 3; ++i)
        run_until([] { return !gtk_events_pending(); });
}

GtkAllocation laid_out(GtkWidget* window) {
    EXPECT_TRUE(run_until([window] { return gtk_widget_get_mapped(window); }));
    settle();
    GtkAllocation allocation;
    gtk_widget_get_allocation(window, &allocation);
    return allocation;
}

// A user who started the program before, whose monitor is the stand-in and
// asks about every threat.
struct popup_home_t : monitored_home_t {
    popup_home_t() {
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream conf(kavex_dir() + "/kavex-warlin.conf", std::ios::app);
        for (const char* key : {"InfectedFiles", "IncurableFiles", "SuspiciousFiles", "ActionAdware", "ActionDialers",
                                "ActionJokes", "ActionRiskware", "ActionHacktools"})
            conf << key << " = report\n";
    }
    // The file at `relative` below the home, with the folders it needs: the
    // monitor names only files that are there.
    std::string file(const std::string& relative) const {
        std::string made = path;
        std::string::size_type from = 0;
        for (std::string::size_type slash; (slash = relative.find('/', from)) != std::string::npos; from = slash + 1) {
            made += "/" + relative.substr(from, slash - from);
            ::mkdir(made.c_str(), 0700);
        }
        made += "/" + relative.substr(from);
        std::ofstream(made) << "virus";
        return made;
    }
};

std::string deep(std::size_t length) {
    std::string relative;
    for (char c = 'a'; relative.size() < length; ++c)
        relative += std::string(200, c) + "/";
    return relative;
}

// A row of a table: each row is a test of its own, in a process of its
// own, so that the outcome of one row says nothing of the next.
struct row_t {
    const char* name;
    std::string text;
};
void PrintTo(const row_t& row, std::ostream* out) { *out << row.name; }
std::string row_name(const ::testing::TestParamInfo<row_t>& info) { return info.param.name; }

class PopUpWithName : public ::testing::TestWithParam<row_t> {};
class ResultListsWithName : public ::testing::TestWithParam<row_t> {};

} // namespace

TEST_P(PopUpWithName, ShowsItReadablyWithinTheScreen) {
    popup_home_t home;
    const std::string name = home.file(GetParam().text);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        const std::string report = name + " infected with EICAR-Test-File";
        ASSERT_EQ("no reply",
                  send_to_program("notify", {"threat=1", "report=" + report, "path=" + name, "noncurable=no"}));
        ASSERT_TRUE(run_until([] { return popup() != nullptr; }));
        GtkWidget* window = popup();
        EXPECT_EQ(pel_utils::display_path(name), shown_path(window));
        // The report names the file as the path above shows it.
        EXPECT_EQ(pel_utils::display_path(name) + " infected with EICAR-Test-File",
                  std::string(gtk_label_get_text(GTK_LABEL(part(window, "virus_list_label")))));
        const GtkAllocation at = laid_out(window);
        EXPECT_LE(at.width, small_screen);
        EXPECT_LE(at.height, gdk_screen_height());
        // The choice is still there to be made.
        EXPECT_TRUE(gtk_widget_get_mapped(part(window, "ok_button")));
        // Ignored: the file stays.
        answer(window, 3, false);
        EXPECT_TRUE(run_until([] { return popup() == nullptr; }));
        EXPECT_TRUE(pel_test::exists(name));
    }));
}

INSTANTIATE_TEST_SUITE_P(ThreatTextsShown, PopUpWithName,
                         ::testing::Values(row_t{"Latin1Bytes", "r\xe9sum\xe9 d'\xe9t\xe9.doc"},
                                           row_t{"BytesThatAreNoText", "photo\xff\xfe-2024.jpg"},
                                           row_t{"PathOf3800Characters", deep(3600) + "file.exe"},
                                           row_t{"NameOf250CharactersWithoutASpace", std::string(249, 'n') + "\xe9"},
                                           row_t{"NameEndingInABlank", "doc.pdf "}),
                         row_name);

TEST_P(ResultListsWithName, ShowItReadablyAndKeepItsBytes) {
    const std::string name = GetParam().text;
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        const std::string threat = "Trojan.\xc0\xc1-" + std::string(40, 'x');
        const file_result_t result(name, file_result_t::src_scanner, name + " infected with " + threat + "\n",
                                   time(nullptr), kavex::ipc::action_status_nothing);
        pel::pel_main()->results()->add(result);
        pel::pel_main()->sc_results()->add(result);
        const struct {
            const char* component;
            std::function<void()> show;
        } pages[] = {
            {"Results", [] { pel::pel_main()->switch_component("Results"); }},
            {"Scanner Panel",
             [] {
                 pel::pel_main()->switch_component("Scanner Panel");
                 pel::pel_main()->sc_panel()->show_modes_panel(false);
             }},
        };
        for (const auto& p : pages) {
            SCOPED_TRACE(p.component);
            p.show();
            GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component(p.component)->get_widget("results_treeview"));
            EXPECT_LE(laid_out(widget("window1")).width, small_screen);
            GtkTreeModel* model = gtk_tree_view_get_model(view);
            GtkTreeIter row;
            ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &row));
            // The store keeps the bytes; the cells show text.
            EXPECT_EQ(name, kavex_test::cell_text(model, &row, 1));
            EXPECT_EQ(pel_utils::display_path(name), shown_in_cell(view, 0, &row));
            const std::string details = shown_in_cell(view, 1, &row);
            EXPECT_NE(std::string::npos, details.find(pel_utils::display_name(threat))) << details;
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(ThreatTextsShown, ResultListsWithName,
                         ::testing::Values(row_t{"Latin1Bytes", latin1_name}, row_t{"BytesThatAreNoText", broken_name},
                                           row_t{"PathOf4000Characters", long_path(4000)},
                                           row_t{"NameOf250CharactersWithoutASpace",
                                                 "/tmp/" + std::string(250, 'n') + "\xe9"},
                                           row_t{"NameEndingInABlank", "/tmp/doc.pdf "},
                                           row_t{"NameBeginningWithABlankAndEndingInATab", " doc.pdf\t"}),
                         row_name);

// Names that differ only in a blank, a tab or a line break at an end, or in
// a byte that is no text, are told apart on the rows of both pages as a
// person reads them: without the blanks at the ends of what is shown, which
// the eye does not see.
TEST(ThreatTextsShown, NamesThatDifferOnlyInABlankOrAByteLookDifferentOnTheRows) {
    const std::vector<std::string> names = {"/tmp/doc.pdf",   "/tmp/doc.pdf ", " /tmp/doc.pdf", "/tmp/doc.pdf\t",
                                            "/tmp/doc.pdf\n", "/tmp/caf\xe9",  "/tmp/caf\xe8",  "/tmp/caf\xff"};
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        for (const std::string& name : names) {
            // A line feed in a name stands escaped in the report, one line
            // a line, as the hand-over of a scan writes it.
            std::string in_report;
            for (char c : name)
                in_report += c == '\n' ? std::string("\\n") : std::string(1, c);
            const file_result_t result(name, file_result_t::src_scanner, in_report + " infected with EICAR\n",
                                       time(nullptr), kavex::ipc::action_status_nothing);
            pel::pel_main()->results()->add(result);
            pel::pel_main()->sc_results()->add(result);
        }
        for (const char* component : {"Results", "Scanner Panel"}) {
            SCOPED_TRACE(component);
            GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component(component)->get_widget("results_treeview"));
            GtkTreeModel* model = gtk_tree_view_get_model(view);
            std::map<std::string, std::string> seen;
            kavex_test::each_row(model, [&](GtkTreeIter* row) {
                const std::string name = kavex_test::cell_text(model, row, 1);
                std::string shown = shown_in_cell(view, 0, row);
                const std::string::size_type first = shown.find_first_not_of(" \t\n");
                const std::string::size_type last = shown.find_last_not_of(" \t\n");
                shown = first == std::string::npos ? std::string() : shown.substr(first, last - first + 1);
                const auto before = seen.find(shown);
                EXPECT_TRUE(before == seen.end())
                    << "\"" << name << "\" looks like \"" << before->second << "\": " << shown;
                seen.emplace(shown, name);
            });
            EXPECT_EQ(names.size(), seen.size());
        }
    }));
}
