// The list of scan modes on a tree view of its own, with the ticks of the
// scan-target tree played by the test: what the chooser raises becomes the
// ticks, and every change of the ticks comes back to change_current, as the
// scanner page wires them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/gtk_test_support.h"
#include "base/temp_dir.h"
#include "tests/kavexdc/alloc_probe.h"
#include "log_capture.h"
#include "mount_stand_in.h"
#include "scanner/mode_chooser.h"
#include "scanner/path_selecting_rules.h"

namespace {

typedef std::vector<std::string> paths_t;
using pel::scan_mode_t;

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct home_t {
    home_t() {
        env.set("HOME", dir.path());
        ::mkdir(kavex_dir().c_str(), 0700);
    }
    std::string kavex_dir() const { return dir.path() + "/.kavex"; }
    std::string file() const { return kavex_dir() + "/.mode_chooser"; }
    temp_dir_t dir;
    env_guard_t env;
};

// One chooser on a shown tree view; `ticks` plays the scan-target tree.
struct chooser_t {
    chooser_t() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view = GTK_TREE_VIEW(gtk_tree_view_new());
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        chooser.reset(new pel::mode_chooser_t(view));
        chooser->mode_changed.connect([this](const pel::path_selecting_rules_t& rules, bool, const scan_mode_t*) {
            ticks = rules.get_store();
            chooser->change_current(ticks);
        });
        gtk_widget_show_all(window);
        pump_events();
    }
    ~chooser_t() {
        chooser.reset();
        gtk_widget_destroy(window);
    }

    // The user ticks these paths.
    void tick(const paths_t& paths) {
        ticks = paths;
        chooser->change_current(ticks);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& mode : chooser->scan_modes())
            out.push_back(mode->name());
        return out;
    }
    std::string selected() const {
        const scan_mode_t::ptr_t mode = chooser->selected();
        return mode ? mode->name() : "(none)";
    }
    scan_mode_t::ptr_t mode(const std::string& name) const {
        for (const auto& mode : chooser->scan_modes())
            if (mode->name() == name)
                return mode;
        ADD_FAILURE() << "no mode " << name;
        return nullptr;
    }
    GtkTreeIter row(int index) const {
        GtkTreeIter iter = {};
        EXPECT_TRUE(gtk_tree_model_iter_nth_child(gtk_tree_view_get_model(view), &iter, nullptr, index));
        return iter;
    }
    void select(int index) {
        GtkTreeIter iter = row(index);
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &iter);
    }
    GtkCellRenderer* renderer() const {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(view, 0)));
        GtkCellRenderer* r = GTK_CELL_RENDERER(cells->data);
        g_list_free(cells);
        return r;
    }
    // The user edits the name in the row.
    void rename(int index, const char* text) {
        g_signal_emit_by_name(renderer(), "edited", std::to_string(index).c_str(), text);
    }
    // What the row shows.
    std::string shown(int index) {
        GtkTreeIter iter = row(index);
        gtk_tree_view_column_cell_set_cell_data(gtk_tree_view_get_column(view, 0), gtk_tree_view_get_model(view), &iter,
                                                FALSE, FALSE);
        gchar* text = nullptr;
        g_object_get(renderer(), "text", &text, nullptr);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    scan_mode_t::ptr_t add_user_mode(const std::string& name) {
        scan_mode_t::ptr_t mode(new scan_mode_t(false, true, name, {pel::path_list_t(name, pel::path_list_t::fixed)}));
        chooser->add_mode(mode);
        return mode;
    }

    GtkWidget* window;
    GtkTreeView* view;
    std::unique_ptr<pel::mode_chooser_t> chooser;
    paths_t ticks;
};

// The user modes the file holds, read by a chooser of their own.
std::vector<std::pair<std::string, paths_t>> stored_modes() {
    chooser_t reader;
    std::vector<std::pair<std::string, paths_t>> out;
    for (const auto& mode : reader.chooser->scan_modes()) {
        if (mode->is_const())
            continue;
        paths_t paths;
        for (const auto& list : mode->path_lists_const()) {
            EXPECT_EQ(pel::path_list_t::fixed, list.type());
            paths.insert(paths.end(), list.get_store().begin(), list.get_store().end());
        }
        out.emplace_back(mode->name(), paths);
    }
    return out;
}

typedef std::vector<std::pair<std::string, paths_t>> stored_t;

} // namespace

TEST(ModeChooser, FirstStartListsTheBuiltInModesWithCustomScanSelected) {
    REQUIRE_GTK();
    home_t home;
    chooser_t c;
    EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan"}), c.names());
    EXPECT_EQ("Custom scan", c.selected());
    EXPECT_TRUE(c.ticks.empty());
    EXPECT_EQ("Scan Modes", std::string(gtk_tree_view_column_get_title(gtk_tree_view_get_column(c.view, 0))));
    EXPECT_EQ(stored_t{}, stored_modes());
}

TEST(ModeChooser, AUserModeTakesTheTicksAndIsTheOnlyModeStored) {
    REQUIRE_GTK();
    home_t home;
    {
        chooser_t c;
        c.add_user_mode("X");
        EXPECT_EQ("X", c.selected());
        c.tick({"/etc"});
        const auto& lists = c.mode("X")->path_lists_const();
        ASSERT_EQ(1u, lists.size());
        EXPECT_EQ((paths_t{"/etc"}), lists[0].get_store());
    }
    EXPECT_EQ((stored_t{{"X", {"/etc"}}}), stored_modes());
    EXPECT_EQ(std::string::npos, read_all(home.file()).find("Custom"));
}

TEST(ModeChooser, SelectingExpressScanTicksItsListsAndChangesNoMode) {
    REQUIRE_GTK();
    home_t home;
    chooser_t c;
    c.tick({"/srv/custom"});
    c.add_user_mode("Mine");
    c.tick({"/srv/mine"});
    const std::string file_before = read_all(home.file());
    c.select(0);
    EXPECT_EQ("Express scan", c.selected());
    EXPECT_FALSE(c.ticks.empty());
    // The user cannot tick under a fixed mode; a stray change is ignored.
    c.tick({"/else"});
    EXPECT_EQ(4u, c.mode("Express scan")->path_lists_const().size());
    EXPECT_EQ("System executable files", c.mode("Express scan")->path_lists_const()[0].name());
    EXPECT_EQ(file_before, read_all(home.file()));
    EXPECT_EQ((paths_t{"/srv/mine"}), c.mode("Mine")->path_lists_const()[0].get_store());

    // Custom scan's ticks come back when it is selected again, and the
    // file never holds it.
    c.select(2);
    EXPECT_EQ((paths_t{"/srv/custom"}), c.ticks);
    c.select(3);
    EXPECT_EQ((paths_t{"/srv/mine"}), c.ticks);
    EXPECT_EQ((stored_t{{"Mine", {"/srv/mine"}}}), stored_modes());
}

TEST(ModeChooser, OnlyUserModesAreRenamedAndAnEmptyNameKeepsTheOldOne) {
    REQUIRE_GTK();
    home_t home;
    chooser_t c;
    std::ofstream(home.file()) << "untouched";
    c.rename(1, "Whole disk");
    EXPECT_EQ("Full scan", c.names()[1]);
    EXPECT_EQ("untouched", read_all(home.file()));

    c.add_user_mode("Old");
    c.tick({"/a"});
    c.rename(3, "New");
    EXPECT_EQ("New", c.names()[3]);
    EXPECT_EQ("New", c.shown(3));
    EXPECT_EQ((stored_t{{"New", {"/a"}}}), stored_modes());

    // The file is rewritten all the same: put a stale one in its place.
    std::ofstream(home.file()) << "stale";
    c.rename(3, "");
    EXPECT_EQ("New", c.names()[3]);
    EXPECT_EQ((stored_t{{"New", {"/a"}}}), stored_modes());
}

TEST(ModeChooser, RemovingTheSelectedUserModeSelectsTheLastMode) {
    REQUIRE_GTK();
    home_t home;
    chooser_t c;
    const scan_mode_t::ptr_t a = c.add_user_mode("A");
    c.tick({"/a"});
    const scan_mode_t::ptr_t b = c.add_user_mode("B");
    c.tick({"/b"});
    c.chooser->remove_mode(c.chooser->selected());
    EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan", "A"}), c.names());
    EXPECT_EQ("A", c.selected());
    EXPECT_EQ((paths_t{"/a"}), c.ticks);
    // The removed mode stays usable where something still holds it.
    EXPECT_EQ("B", b->name());

    // A built-in mode is refused, but the last mode is selected anyway.
    c.select(1);
    c.chooser->remove_mode(scan_mode_t::full_mode());
    EXPECT_EQ(4u, c.names().size());
    EXPECT_EQ("A", c.selected());

    c.chooser->remove_mode(a);
    EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan"}), c.names());
    EXPECT_EQ("Custom scan", c.selected());
    EXPECT_EQ(stored_t{}, stored_modes());
}

TEST(ModeChooser, AMarkupNameShowsAsTypedAndIsStoredAsTyped) {
    REQUIRE_GTK();
    home_t home;
    {
        chooser_t c;
        c.add_user_mode("R&D <1>");
        pump_events();
        EXPECT_EQ("R&D <1>", c.shown(3));
        c.add_user_mode("plain");
        c.rename(4, "<b");
        pump_events();
        EXPECT_EQ("<b", c.shown(4));
    }
    EXPECT_EQ((stored_t{{"R&D <1>", {}}, {"<b", {}}}), stored_modes());
}

TEST(ModeChooser, ADamagedFileKeepsTheModesBeforeTheDamageAndIsRewritten) {
    REQUIRE_GTK();
    home_t home;
    {
        chooser_t c;
        c.add_user_mode("First");
        c.tick({"/one"});
        c.add_user_mode("Second");
        c.tick({"/two"});
    }
    // Cut the file inside the second mode.
    const std::string text = read_all(home.file());
    const std::string::size_type second = text.find("Second");
    ASSERT_NE(std::string::npos, second);
    std::ofstream(home.file(), std::ios::trunc) << text.substr(0, second + 6) << " 9999999 zz";

    kavex_test::log_capture log(LOG_WARNING);
    chooser_t c;
    EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan", "First"}), c.names());
    EXPECT_EQ("Custom scan", c.selected());
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || (line.first == LOG_WARNING && line.second.rfind("invalid " + home.file() + ":", 0) == 0);
    EXPECT_TRUE(logged);

    c.add_user_mode("Third");
    EXPECT_EQ((stored_t{{"First", {"/one"}}, {"Third", {}}}), stored_modes());
}

// However many path lists a mode, or paths a list, the file announces,
// nothing larger than twice the file is allocated while it is read.
TEST(ModeChooser, AnAnnouncedCountCostsNoMoreThanTheFile) {
    REQUIRE_GTK();
    home_t home;
    const std::size_t count = 100000;
    // One user mode "X" whose lists follow.
    const std::string mode = "22 serialization::archive 18 0 0 0 0 1 0 0 0 0 1 1 X ";
    // A list "L" holding "/a": the count of lists and the count of its paths.
    const auto lists = [](std::size_t lists_count, std::size_t paths_count) {
        return "0 0 " + std::to_string(lists_count) + " 0 0 0 1 L 0 0 " + std::to_string(paths_count) + " 0 2 /a 0";
    };
    // Blanks after the one whole element make the count one the file could
    // hold.
    const std::string blanks(count, ' ');

    // As many as it holds: the mode is read.
    std::ofstream(home.file(), std::ios::trunc) << mode + lists(1, 1) + blanks;
    {
        chooser_t c;
        EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan", "X"}), c.names());
    }

    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"lists", mode + lists(count, 1) + blanks},
        {"paths", mode + lists(1, count) + blanks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(home.file(), std::ios::trunc) << c.content;
        kavex_test::log_capture log(LOG_WARNING);
        alloc_probe::arm();
        chooser_t chooser;
        EXPECT_LT(alloc_probe::largest(), 2 * c.content.size());
        // The mode is not whole.
        EXPECT_EQ((paths_t{"Express scan", "Full scan", "Custom scan"}), chooser.names());
    }
}

TEST(ModeChooser, ChangeCurrentWithoutASelectedModeOnlyLogs) {
    REQUIRE_GTK();
    home_t home;
    chooser_t c;
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(c.view));
    std::ofstream(home.file()) << "untouched";
    kavex_test::log_capture log(LOG_WARNING);
    c.tick({"/x"});
    EXPECT_TRUE(log.has(LOG_WARNING, "no mode selected"));
    EXPECT_EQ("untouched", read_all(home.file()));
}

TEST(ModeChooser, TheMountTableIsReadOnceWhenMadeAndOncePerSelection) {
    REQUIRE_GTK();
    home_t home;
    mount_stand_in_t mount("server:/export on /net/share type nfs (rw)\n");
    chooser_t c;
    EXPECT_EQ(1, mount.runs());
    // Four lists, one reading.
    c.select(0);
    EXPECT_EQ("Express scan", c.selected());
    EXPECT_EQ(2, mount.runs());
    c.select(1);
    EXPECT_EQ(3, mount.runs());
}
