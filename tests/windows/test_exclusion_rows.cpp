// The lists of excluded folders of the running program's Settings window,
// as a person meets them: shown with nothing selected, each time the window
// opens, so that one Remove takes only the row the person chose; the rows
// that always stay say so when selected. Each test in a child process of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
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
#include "key_press.h"
#include "main_loop_runner.h"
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
            << "ExcludedPaths = /proc,/srv/backup,/home/shared,/dev\n";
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
        const std::vector<std::string> monitor_rows = {"/proc", "/srv/backup", "/home/shared", "/dev"};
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

namespace {

// The stored list of a settings file: the value of its `key` line, split at
// the commas.
std::vector<std::string> stored_list(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 3, key + " = ") == 0) {
            std::vector<std::string> out;
            std::string::size_type start = key.size() + 3;
            for (std::string::size_type comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
                out.push_back(line.substr(start, comma - start));
            out.push_back(line.substr(start));
            return out;
        }
    return {};
}

// Brings the pages that hold `widget` to the front, as the person's clicks
// on their tabs would.
void show_page_of(GtkWidget* widget) {
    for (GtkWidget* w = widget; w && gtk_widget_get_parent(w); w = gtk_widget_get_parent(w)) {
        GtkWidget* parent = gtk_widget_get_parent(w);
        if (GTK_IS_NOTEBOOK(parent))
            gtk_notebook_set_current_page(GTK_NOTEBOOK(parent), gtk_notebook_page_num(GTK_NOTEBOOK(parent), w));
    }
    kavex_test::run_pending();
}

// Starts editing a row in place; the entry the text is edited in, which has
// the keyboard (null when none came).
GtkEntry* start_editing(const char* view, int row) {
    GtkTreeView* tree = GTK_TREE_VIEW(sw(view));
    show_page_of(GTK_WIDGET(tree));
    gtk_widget_grab_focus(GTK_WIDGET(tree));
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(tree, path, gtk_tree_view_get_column(tree, 0), TRUE);
    gtk_tree_path_free(path);
    kavex_test::run_pending();
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(settings_window()));
    return GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
}

// A press and a release of the left button over a row of the view.
void left_click(const char* view, int row) {
    GtkTreeView* tree = GTK_TREE_VIEW(sw(view));
    kavex_test::run_pending();
    GdkRectangle cell;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_get_cell_area(tree, path, gtk_tree_view_get_column(tree, 0), &cell);
    gtk_tree_path_free(path);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(tree)));
        event->button.button = 1;
        event->button.x = cell.x + 5;
        event->button.y = cell.y + cell.height / 2;
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    kavex_test::run_pending();
}

// The row's text edited to `text`, the edit ended by Return or by a click on
// another row.
void edit_row(const char* view, int row, const char* text, bool by_click) {
    GtkEntry* entry = start_editing(view, row);
    ASSERT_TRUE(entry) << "no edit started";
    gtk_entry_set_text(entry, text);
    if (by_click)
        left_click(view, row + 1);
    else
        kavex_test::press_key_in(settings_window(), GDK_Return);
    kavex_test::run_pending();
    // The entry is gone once the edit ended: only its address is compared.
    EXPECT_NE(reinterpret_cast<GtkWidget*>(entry), gtk_window_get_focus(GTK_WINDOW(settings_window())))
        << "the edit did not end";
}

// The ways a person may try to change or remove a row that is always
// excluded, from the keyboard or with the mouse.
struct way_t {
    const char* name;
    std::function<void(const list_t&)> act;
};

const way_t ways[] = {
    {"EditedToNothingThenReturn", [](const list_t& l) { edit_row(l.view, 0, "", false); }},
    {"EditedToNothingThenAClickOnAnotherRow", [](const list_t& l) { edit_row(l.view, 0, "", true); }},
    {"EditedToAnotherFolderThenReturn", [](const list_t& l) { edit_row(l.view, 0, "/srv", false); }},
    {"EditedToAnotherFolderThenAClickOnAnotherRow", [](const list_t& l) { edit_row(l.view, 0, "/srv", true); }},
    {"Delete",
     [](const list_t& l) {
         select_rows(l.view, {0});
         show_page_of(sw(l.view));
         gtk_widget_grab_focus(sw(l.view));
         kavex_test::press_key_in(settings_window(), GDK_Delete);
     }},
    {"Remove",
     [](const list_t& l) {
         select_rows(l.view, {0});
         click(l.remove);
     }},
    {"Change",
     [](const list_t& l) {
         select_rows(l.view, {0});
         click(l.choose);
     }},
};

void PrintTo(const way_t& way, std::ostream* out) { *out << way.name; }

class AlwaysExcludedRow : public ::testing::TestWithParam<way_t> {};

} // namespace

// Whatever the person does to a row that is always excluded, it stays in its
// list and in the file Apply writes. Each way in a program of its own.
TEST_P(AlwaysExcludedRow, StaysInTheListAndInTheStoredFile) {
    quiet_home_t home;
    std::ofstream(home.kavex_dir() + "/.kavex-pel.started");
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nScannerExcludedPaths = /proc,/dev,/sys\n";
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "ExcludedPaths = /proc,/sys,/dev\n";
    write_schedule_record(home.kavex_dir());
    lists_home_t::write_bases_stamp_in(home.path);
    const struct {
        list_t list;
        std::string file;
        const char* key;
        std::vector<std::string> rows;
    } lists[] = {
        {scanner_list, home.kavex_dir() + "/kavex-pel.conf", "ScannerExcludedPaths", {"/proc", "/dev", "/sys"}},
        {monitor_list, home.kavex_dir() + "/kavex-warlin.conf", "ExcludedPaths", {"/proc", "/sys", "/dev"}},
    };
    const way_t& way = GetParam();
    EXPECT_TRUE(app_passes(home.path, {"-t"}, [&] {
        open_settings();
        for (const auto& l : lists) {
            SCOPED_TRACE(l.list.view);
            way.act(l.list);
            kavex_test::run_pending();
            EXPECT_EQ(l.rows, rows_of(l.list.view));
            click("apply_button");
            kavex_test::run_pending();
            EXPECT_EQ(l.rows, stored_list(l.file, l.key));
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(EveryWay, AlwaysExcludedRow, ::testing::ValuesIn(ways),
                         [](const ::testing::TestParamInfo<way_t>& info) { return std::string(info.param.name); });

// A stored list without them gets them back when it is stored again.
TEST(ExclusionRows, AStoredListWithoutTheRowsThatAlwaysStayGetsThemBack) {
    quiet_home_t home;
    std::ofstream(home.kavex_dir() + "/.kavex-pel.started");
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "ExcludedPaths = /sys,/srv\n";
    write_schedule_record(home.kavex_dir());
    lists_home_t::write_bases_stamp_in(home.path);
    const std::string warlin_file = home.kavex_dir() + "/kavex-warlin.conf";
    EXPECT_TRUE(app_passes(home.path, {"-t"}, [&] {
        open_settings();
        select_rows(monitor_list.view, {1});
        click(monitor_list.remove);
        click("apply_button");
        kavex_test::run_pending();
        EXPECT_EQ((std::vector<std::string>{"/sys", "/proc", "/dev"}), stored_list(warlin_file, "ExcludedPaths"));
    }));
}
