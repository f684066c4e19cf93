// The lists of excluded folders of the running program's Settings window,
// as a person meets them: shown with nothing selected, each time the window
// opens, so that one Remove takes only the row the person chose; the rows
// that always stay say so when selected. Each test in a child process of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/component.h"
#include "base/glade_xml.h"
#include "core/app_child.h"
#include "core/app_homes.h"
#include "core/main_window_handlers.h"
#include "core/pel_main.h"
#include "core/schedule_record.h"
#include "conf/pel_conf.h"
#include "monitor/warlin_conf.h"
#include "tree_rows.h"

namespace {

using namespace app_test;

GtkWidget* sw(const char* name) { return pel::pel_main()->component("Settings")->xml_form()->xml()->get(name); }
GtkWidget* settings_window() { return GTK_WIDGET(pel::pel_main()->component("Settings")->get_window()); }
bool sensitive(const char* name) { return gtk_widget_get_sensitive(sw(name)); }
void click(const char* name) { gtk_button_clicked(GTK_BUTTON(sw(name))); }

void open_settings() {
    pel_icon_component_press_5(nullptr, nullptr);
    ASSERT_TRUE(visible(settings_window()));
}

GtkTreeSelection* selection_of(const char* view) { return gtk_tree_view_get_selection(GTK_TREE_VIEW(sw(view))); }

int selected_count(const char* view) { return gtk_tree_selection_count_selected_rows(selection_of(view)); }

std::vector<std::string> rows_of(const char* view) {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(sw(view))), 0);
}

void select_rows(const char* view, const std::vector<int>& rows) {
    gtk_tree_selection_unselect_all(selection_of(view));
    for (int row : rows) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection_of(view), path);
        gtk_tree_path_free(path);
    }
}

// Not the first start, with the schedules of its settings installed, so
// that start-up runs no script; the lists as given.
struct lists_home_t : quiet_home_t {
    lists_home_t() {
        ::mkdir(kavex_dir().c_str(), 0700);
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream(kavex_dir() + "/kavex-pel.conf")
            << "#version: 2\nScannerExcludedPaths = /proc,/dev,/srv/backup,/home/shared,/var/cache\n";
        std::ofstream(kavex_dir() + "/kavex-warlin.conf", std::ios::app)
            << "ExcludedPaths = /proc,/srv/backup,/home/shared\n";
        write_schedule_record(kavex_dir());
        write_bases_stamp_in(path);
    }
    static void write_bases_stamp_in(const std::string& home) {
        const std::string bases = home + "/.kavex/bases";
        ::mkdir(bases.c_str(), 0700);
        std::ofstream(bases + "/base001.vdb") << "bases";
        std::ofstream(bases + "/timestamp") << time(nullptr) << "\n";
    }
};

struct list_t {
    const char* view;
    const char* remove;
    const char* choose;
    const char* note;
};

const list_t scanner_list = {"scanner_excluded_treeview", "scanner_remove_exc_button", "scanner_choose_exc_button",
                             "scanner_fixed_exc_label"};
const list_t monitor_list = {"warlin_excluded_treeview", "warlin_remove_exc_button", "warlin_choose_exc_button",
                             "warlin_fixed_exc_label"};

// The note beside the buttons, on its page.
std::string note_of(const list_t& list) {
    GtkWidget* note = sw(list.note);
    return gtk_widget_get_visible(note) ? gtk_label_get_text(GTK_LABEL(note)) : "<hidden>";
}

} // namespace

TEST(ExclusionRows, EachOpeningShowsNothingSelectedAndOneRemoveTakesOnlyTheChosenRow) {
    lists_home_t home;
    EXPECT_TRUE(app_passes(home.path, {"-t"}, [] {
        const std::vector<std::string> scanner_rows = {"/proc", "/dev", "/srv/backup", "/home/shared", "/var/cache"};
        const std::vector<std::string> monitor_rows = {"/proc", "/srv/backup", "/home/shared"};
        for (const char* closing : {"cancel_button", "ok_button"}) {
            SCOPED_TRACE(std::string("reopened after ") + closing);
            for (int opening = 0; opening < 2; ++opening) {
                open_settings();
                for (const list_t& l : {scanner_list, monitor_list}) {
                    SCOPED_TRACE(l.view);
                    EXPECT_EQ(l.view == scanner_list.view ? scanner_rows : monitor_rows, rows_of(l.view));
                    EXPECT_EQ(0, selected_count(l.view));
                    EXPECT_FALSE(sensitive(l.remove));
                    EXPECT_FALSE(sensitive(l.choose));
                    EXPECT_EQ("", note_of(l));
                }
                click(closing);
                EXPECT_FALSE(visible(settings_window()));
            }
        }

        // One row chosen, one Remove: that row goes, the others stay.
        open_settings();
        select_rows(scanner_list.view, {3});
        EXPECT_TRUE(sensitive(scanner_list.remove));
        click(scanner_list.remove);
        EXPECT_EQ((std::vector<std::string>{"/proc", "/dev", "/srv/backup", "/var/cache"}), rows_of(scanner_list.view));
        click("ok_button");
        EXPECT_EQ((std::vector<std::string>{"/proc", "/dev", "/srv/backup", "/var/cache"}),
                  pel::pel_main()->conf()->ScannerExcludedPaths);
        open_settings();
        EXPECT_EQ(0, selected_count(scanner_list.view));
        EXPECT_FALSE(sensitive(scanner_list.remove));
    }));
}

TEST(ExclusionRows, ARowThatAlwaysStaysSaysWhyItCannotBeRemoved) {
    lists_home_t home;
    EXPECT_TRUE(app_passes(home.path, {"-t"}, [] {
        open_settings();
        const struct {
            list_t list;
            std::vector<int> rows;
            bool remove, choose;
            const char* note; // "" when none is shown
        } cases[] = {
            {scanner_list, {0}, false, false, "Always excluded, cannot be removed or changed: /proc"},
            {scanner_list, {1}, false, false, "Always excluded, cannot be removed or changed: /dev"},
            {scanner_list, {0, 1}, false, false, "Always excluded, cannot be removed or changed: /proc, /dev"},
            {scanner_list, {1, 2}, true, false, "Always excluded, cannot be removed or changed: /dev"},
            {scanner_list, {2}, true, true, ""},
            {scanner_list, {}, false, false, ""},
            {monitor_list, {0}, false, false, "Always excluded, cannot be removed or changed: /proc"},
            {monitor_list, {1}, true, true, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.list.view) + " " + std::to_string(c.rows.size()) + " rows");
            select_rows(c.list.view, c.rows);
            EXPECT_EQ(c.remove, sensitive(c.list.remove));
            EXPECT_EQ(c.choose, sensitive(c.list.choose));
            EXPECT_EQ(c.note, note_of(c.list));
        }
        // Remove with a row that stays among the chosen: only the other goes.
        select_rows(scanner_list.view, {1, 2});
        click(scanner_list.remove);
        EXPECT_EQ((std::vector<std::string>{"/proc", "/dev", "/home/shared", "/var/cache"}),
                  rows_of(scanner_list.view));
    }));
}
