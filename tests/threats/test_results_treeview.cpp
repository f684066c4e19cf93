// The result tree view on a real tree view under Xvfb, driven through the
// view and its widget.
#include <gtest/gtest.h>

#include <syslog.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/version.hpp>

#include "base/file_util.h"
#include "base/gtk_test_support.h"
#include "base/temp_dir.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "threats/file_result.h"
#include "threats/file_result_serialization.h"
#include "threats/result_list_archive.h"
#include "threats/report_helpers.h"
#include "threats/results_treeview.h"
#include "windows/test_window.h"

using pel::file_result_t;

namespace {

enum { col_source_icon = 0, col_name = 1, col_details = 3, col_action = 4, col_time_text = 5, col_error = 8 };

struct row_t {
    std::string name, details, action;
    bool has_action;
    bool error;
    int children;
};

file_result_t record(const std::string& path, const std::string& report,
                     kavex::ipc::action_status_t status = kavex::ipc::action_status_nothing,
                     file_result_t::event_src_t source = file_result_t::src_scanner) {
    return file_result_t(path, source, report, 1700000000, status);
}

// A tree view that is in no window.
struct owned_view_t {
    owned_view_t() : widget(GTK_WIDGET(g_object_ref_sink(gtk_tree_view_new()))) {}
    ~owned_view_t() { g_object_unref(widget); }
    owned_view_t(const owned_view_t&) = delete;
    owned_view_t& operator=(const owned_view_t&) = delete;
    GtkWidget* widget;
};

class ResultsTreeview : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        tree_ = gtk_tree_view_new();
        window_.add(tree_, true);
        view_.reset(new pel::results_treeview_t(tree_, path_));
        window_.show();
    }

    bool add(const file_result_t& r) { return view_->add(r, pel::parse_report(r.report)); }

    GtkTreeModel* model() { return gtk_tree_view_get_model(GTK_TREE_VIEW(tree_)); }

    static std::string text(GtkTreeModel* m, GtkTreeIter* it, int column, bool* set = nullptr) {
        gchar* v = nullptr;
        gtk_tree_model_get(m, it, column, &v, -1);
        if (set)
            *set = v != nullptr;
        const std::string s = v ? v : "";
        g_free(v);
        return s;
    }

    std::vector<row_t> rows() {
        std::vector<row_t> out;
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(model(), &it); ok; ok = gtk_tree_model_iter_next(model(), &it)) {
            row_t r;
            r.name = text(model(), &it, col_name);
            r.details = text(model(), &it, col_details);
            r.action = text(model(), &it, col_action, &r.has_action);
            gboolean error = FALSE;
            gtk_tree_model_get(model(), &it, col_error, &error, -1);
            r.error = error;
            r.children = gtk_tree_model_iter_n_children(model(), &it);
            out.push_back(r);
        }
        return out;
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const row_t& r : rows())
            out.push_back(r.name);
        return out;
    }

    GtkTreeSelection* selection() { return gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)); }

    // Asks the selection to select the row at `path` ("2", "0:1").
    bool select(const char* path) {
        GtkTreePath* p = gtk_tree_path_new_from_string(path);
        gtk_tree_selection_select_path(selection(), p);
        const bool selected = gtk_tree_selection_path_is_selected(selection(), p);
        gtk_tree_path_free(p);
        return selected;
    }

    // A right-button press and release over the row at `path`, as the
    // window system delivers them; true when the press was handled.
    bool right_click(const char* path, guint32 time) {
        gtk_tree_view_expand_all(GTK_TREE_VIEW(tree_));
        pump_events();
        GtkTreePath* p = gtk_tree_path_new_from_string(path);
        GdkRectangle area;
        gtk_tree_view_get_cell_area(GTK_TREE_VIEW(tree_), p, nullptr, &area);
        gtk_tree_path_free(p);
        gboolean handled = FALSE;
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(tree_))));
            event->button.x = area.x + 5;
            event->button.y = area.y + area.height / 2;
            event->button.button = 3;
            event->button.time = time;
            const gboolean h = gtk_widget_event(tree_, event);
            if (type == GDK_BUTTON_PRESS)
                handled = h;
            gdk_event_free(event);
        }
        return handled;
    }

    temp_dir_t dir_;
    const std::string path_ = dir_ / ".results";
    test_window_t window_;
    GtkWidget* tree_ = nullptr;
    std::unique_ptr<pel::results_treeview_t> view_;
};

const char* const nested_report =
    "/h/a.zip - archive\n>/h/a.zip/b.tar - archive\n>>/h/a.zip/b.tar/c.exe infected "
    "with V\n>/h/a.zip/d.com infected with W\n";

TEST_F(ResultsTreeview, NestedReportsGiveChildRowsNamedByLastComponent) {
    EXPECT_TRUE(add(record("/h/a.zip", nested_report)));
    ASSERT_EQ(1u, rows().size());
    EXPECT_EQ("/h/a.zip", rows()[0].name);
    EXPECT_EQ(2, rows()[0].children);
    GtkTreeIter top, child, grandchild;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model(), &top));
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &child, &top, 0));
    EXPECT_EQ("b.tar", text(model(), &child, col_name));
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &grandchild, &child, 0));
    EXPECT_EQ("c.exe", text(model(), &grandchild, col_name));
    EXPECT_EQ("infected with V", text(model(), &grandchild, col_details));
    // Only the object's row carries the time, with its trailing blank.
    EXPECT_EQ(20u, text(model(), &top, col_time_text).size());
    EXPECT_EQ(' ', text(model(), &top, col_time_text).back());
    bool set = true;
    text(model(), &child, col_time_text, &set);
    EXPECT_FALSE(set);
}

TEST_F(ResultsTreeview, ASecondRecordOfAPathReplacesTheFirstAtTheEnd) {
    EXPECT_TRUE(add(record("/h/x", "/h/x infected with V1\n")));
    EXPECT_TRUE(add(record("/h/y", "/h/y infected with V2\n")));
    EXPECT_FALSE(add(record("/h/x", "/h/x infected with V3\n")));
    EXPECT_EQ((std::vector<std::string>{"/h/y", "/h/x"}), names());
    EXPECT_EQ("infected with V3", rows()[1].details);
}

// Each path keeps one row wherever the rows went: a rescan moves the
// rescanned paths to the end in the order they came, an archive's nested
// rows are those of its latest report, a record without a report marks the
// row where it now is, and after Clear every path is new again.
TEST_F(ResultsTreeview, ARescanFindsEachPathsOneRowWhateverHappenedToTheList) {
    EXPECT_TRUE(add(record("/h/a.zip", nested_report)));
    for (const std::string p : {"/h/p0", "/h/p1", "/h/p2", "/h/p3"})
        EXPECT_TRUE(add(record(p, p + " infected with V\n")));
    EXPECT_FALSE(add(record("/h/p2", "/h/p2 infected with W\n")));
    EXPECT_FALSE(add(record("/h/a.zip", "/h/a.zip - archive\n>/h/a.zip/e.exe infected with X\n")));
    EXPECT_FALSE(add(record("/h/p0", "/h/p0 infected with W\n")));
    EXPECT_EQ((std::vector<std::string>{"/h/p1", "/h/p3", "/h/p2", "/h/a.zip", "/h/p0"}), names());
    EXPECT_EQ("infected with W", rows()[2].details);
    ASSERT_EQ(1, rows()[3].children);
    GtkTreeIter archive, member;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &archive, nullptr, 3));
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &member, &archive, 0));
    EXPECT_EQ("e.exe", text(model(), &member, col_name));

    for (const char* p : {"/h/p3", "/h/a.zip", "/h/p0"})
        EXPECT_TRUE(view_->add(record(p, "", kavex::ipc::action_status_cured), {})) << p;
    const std::vector<row_t> marked = rows();
    ASSERT_EQ(5u, marked.size());
    for (const row_t& r : marked)
        EXPECT_EQ(r.name == "/h/p3" || r.name == "/h/a.zip" || r.name == "/h/p0", r.has_action) << r.name;

    view_->clear();
    EXPECT_TRUE(add(record("/h/p2", "/h/p2 infected with V\n")));
    EXPECT_FALSE(add(record("/h/p2", "/h/p2 infected with W\n")));
    kavex_test::log_capture log;
    view_->add(record("/h/p1", "", kavex::ipc::action_status_cured), {});
    EXPECT_TRUE(log.has(LOG_WARNING, "cannot create item with empty report")) << "its row went with Clear";
    EXPECT_EQ(std::vector<std::string>{"/h/p2"}, names());
    EXPECT_EQ("infected with W", rows()[0].details);
}

// Top-level reorderings of a model, counted.
struct reorders_t {
    explicit reorders_t(GtkTreeModel* model) { g_signal_connect(model, "rows-reordered", G_CALLBACK(counted), this); }
    static void counted(GtkTreeModel*, GtkTreePath* parent, GtkTreeIter*, gpointer, gpointer self) {
        if (gtk_tree_path_get_depth(parent) == 0)
            ++static_cast<reorders_t*>(self)->count;
    }
    int count = 0;
};

// A person who sorted the list by a header keeps that sort through a batch
// of results (new paths, a rescan, an archive with nested rows): the list is
// reordered once after the batch, not once per row, by the column and in
// the order chosen, and what the program reads meanwhile is in that order.
TEST_F(ResultsTreeview, ABatchIntoASortedListIsSortedOnceAsThePersonChose) {
    for (const char* p : {"/h/b", "/h/d"})
        add(record(p, std::string(p) + " infected with V\n"));
    GtkTreeViewColumn* file = gtk_tree_view_get_column(GTK_TREE_VIEW(tree_), 0);
    gtk_tree_view_column_clicked(file);
    gtk_tree_view_column_clicked(file);
    ASSERT_EQ((std::vector<std::string>{"/h/d", "/h/b"}), names());
    reorders_t reorders(model());

    for (const char* p : {"/h/c", "/h/e", "/h/b"})
        add(record(p, std::string(p) + " infected with W\n"));
    add(record("/h/a.zip", nested_report));
    std::vector<std::string> read;
    for (const file_result_t& r : view_->all_results())
        read.push_back(r.path);
    const std::vector<std::string> sorted = {"/h/e", "/h/d", "/h/c", "/h/b", "/h/a.zip"};
    EXPECT_EQ(sorted, read);
    ASSERT_TRUE(kavex_test::run_until_idle());
    EXPECT_EQ(sorted, names());
    EXPECT_EQ(1, reorders.count);
    EXPECT_EQ(2, rows()[4].children);

    gint column = -1;
    GtkSortType order = GTK_SORT_ASCENDING;
    EXPECT_TRUE(gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model()), &column, &order));
    EXPECT_EQ(col_name, column);
    EXPECT_EQ(GTK_SORT_DESCENDING, order);
    EXPECT_TRUE(gtk_tree_view_column_get_sort_indicator(file));
    EXPECT_EQ(GTK_SORT_DESCENDING, gtk_tree_view_column_get_sort_order(file));
}

TEST_F(ResultsTreeview, ActionTextComesFromTheReportsActionLineOrTheStatus) {
    const struct {
        const char* report;
        kavex::ipc::action_status_t status;
        bool has_action;
        const char* action;
    } cases[] = {
        {"/h/m infected with V\n/h/m - moved!\n", kavex::ipc::action_status_moved, true, "moved"},
        // The report's own line wins over the status.
        {"/h/m infected with V\n/h/m - cured!\n", kavex::ipc::action_status_moved, true, "cured"},
        {"/h/m infected with V\n", kavex::ipc::action_status_removed, true, "removed"},
        // Incurable says nothing: an empty Action, still waiting.
        {"/h/m infected with V\n/h/m - incurable\n", kavex::ipc::action_status_nothing, true, ""},
        // ...and leaves what was done to it after as it was.
        {"/h/m infected with V\n/h/m - incurable\n", kavex::ipc::action_status_removed, true, "removed"},
        {"/h/m infected with V\n", kavex::ipc::action_status_nothing, false, ""},
    };
    for (const auto& c : cases) {
        view_->clear();
        add(record("/h/m", c.report, c.status));
        ASSERT_EQ(1u, rows().size()) << c.report;
        EXPECT_EQ(c.has_action, rows()[0].has_action) << c.report;
        EXPECT_EQ(c.action, rows()[0].action) << c.report;
        EXPECT_EQ(0, rows()[0].children) << c.report;
    }
}

TEST_F(ResultsTreeview, UnprocessedThreatsCurabilityAndSelection) {
    add(record("/h/done", "/h/done infected with V\n/h/done - moved!\n", kavex::ipc::action_status_moved));
    add(record("/h/waiting", "/h/waiting infected with V\n"));
    add(record("/h/incurable", "/h/incurable infected with V\n/h/incurable - incurable\n"));
    add(record("/h/unreadable", "/h/unreadable - read error!\n"));
    add(record("/h/a.zip", nested_report));
    // Waiting and incurable; not the dealt-with row, nor the error rows (an
    // archive at the top could not be fully checked either).
    EXPECT_EQ(2, view_->number_of_notifies());
    EXPECT_TRUE(rows()[3].error);
    EXPECT_TRUE(rows()[4].error);

    EXPECT_TRUE(view_->check_curability_of_selected_items()) << "nothing selected";
    EXPECT_FALSE(select("0")) << "a row with an action text";
    EXPECT_TRUE(select("3"));
    EXPECT_FALSE(view_->check_curability_of_selected_items()) << "only an error row";
    const std::vector<pel::results_treeview_t::item_info_t> items = view_->get_selected();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("/h/unreadable", items[0].name);
    EXPECT_EQ("/h/unreadable - read error!\n", items[0].report);
    EXPECT_TRUE(items[0].error);
    EXPECT_TRUE(select("1"));
    EXPECT_TRUE(view_->check_curability_of_selected_items());
    gtk_tree_view_expand_all(GTK_TREE_VIEW(tree_));
    EXPECT_FALSE(select("4:0")) << "a nested row";
    EXPECT_EQ(2, gtk_tree_selection_count_selected_rows(selection()));
    view_->unselect_all();
    EXPECT_EQ(0, gtk_tree_selection_count_selected_rows(selection()));
}

TEST_F(ResultsTreeview, SelectionAndPopUpSignals) {
    std::vector<bool> selections;
    std::vector<std::pair<unsigned, unsigned>> popups;
    view_->sig_selection_changed.connect([&](bool any) { selections.push_back(any); });
    view_->sig_popup.connect([&](unsigned button, unsigned time) { popups.emplace_back(button, time); });
    add(record("/h/a.zip", nested_report));
    add(record("/h/b", "/h/b infected with V\n"));

    // A nested row: neither selected nor a menu.
    EXPECT_TRUE(right_click("0:0", 100));
    EXPECT_EQ(0, gtk_tree_selection_count_selected_rows(selection()));
    EXPECT_TRUE(popups.empty());

    ASSERT_TRUE(select("1"));
    EXPECT_EQ(std::vector<bool>{true}, selections);
    EXPECT_TRUE(right_click("1", 200)) << "the press keeps the selection for the menu";
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{3, 200}}), popups);

    view_->unselect_all();
    EXPECT_EQ((std::vector<bool>{true, false}), selections);
}

TEST_F(ResultsTreeview, StatusOnlyRecordsChangeTheActionOfAKnownRow) {
    add(record("/h/x", "/h/x infected with V\n"));
    EXPECT_TRUE(view_->add(record("/h/x", "", kavex::ipc::action_status_cured), {}));
    ASSERT_EQ(1u, rows().size());
    EXPECT_EQ("cured", rows()[0].action);
    EXPECT_EQ("infected with V", rows()[0].details);

    kavex_test::log_capture log;
    EXPECT_TRUE(view_->add(record("/h/new", "", kavex::ipc::action_status_cured), {}));
    EXPECT_TRUE(log.has(LOG_WARNING, "cannot create item with empty report"));
    EXPECT_EQ(1u, rows().size());
}

TEST_F(ResultsTreeview, RowsComeBackFromTheFileWithSourceZeroAndTheFirstWaitingRowSelected) {
    add(record("/h/done", "/h/done infected with V\n/h/done - moved!\n", kavex::ipc::action_status_moved,
               file_result_t::src_monitor));
    add(record("/h/waiting", "/h/waiting infected with V\n"));
    add(record("/h/incurable", "/h/incurable infected with V\n/h/incurable - incurable\n"));
    view_->store_results();

    const owned_view_t tree;
    pel::results_treeview_t again(tree.widget, path_);
    const std::vector<file_result_t> back = again.all_results();
    ASSERT_EQ(3u, back.size());
    EXPECT_EQ(file_result_t("/h/done", file_result_t::src_unknown, "/h/done infected with V\n/h/done - moved!\n",
                            1700000000, kavex::ipc::action_status_moved),
              back[0]);
    for (const file_result_t& r : back)
        EXPECT_EQ(file_result_t::src_unknown, r.source);
    // The row that waits with an empty Action is the one offered first.
    const std::vector<pel::results_treeview_t::item_info_t> selected = again.get_selected();
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ("/h/incurable", selected[0].name);
}

// A row knows the file its threat was found in from the file too, after a
// change of its Action by a record without a report; a row added without
// one, or replaced by a record without one, knows none.
TEST_F(ResultsTreeview, RowsComeBackFromTheFileWithTheFileTheyJudged) {
    pel::file_identity_t judged;
    judged.device = 2049;
    judged.inode = 77;
    judged.size = 12;
    judged.mtime_seconds = 1700000000;
    judged.born_seconds = 1600000000;
    judged.born_nanoseconds = 5;
    const auto with_file = [&](const file_result_t& r) { view_->add(r, pel::parse_report(r.report), judged); };
    with_file(record("/h/kept", "/h/kept infected with V\n"));
    with_file(record("/h/incurable", "/h/incurable infected with V\n/h/incurable - incurable\n"));
    with_file(record("/h/replaced", "/h/replaced infected with V\n"));
    add(record("/h/replaced", "/h/replaced infected with W\n"));
    add(record("/h/none", "/h/none infected with V\n"));
    // The incurable row's Action is set by a status alone; its file stays.
    view_->add(record("/h/incurable", "", kavex::ipc::action_status_ignored), {});
    view_->store_results();

    const owned_view_t tree;
    pel::results_treeview_t again(tree.widget, path_);
    // Each selectable row, and whether it knows the judged file.
    std::map<std::string, std::string> files;
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree.widget)));
    for (const auto& item : again.get_selected())
        files[item.name] = !item.judged ? "none" : *item.judged == judged ? "judged" : "another";
    // The incurable row, dealt with, cannot be selected.
    EXPECT_EQ((std::map<std::string, std::string>{{"/h/kept", "judged"}, {"/h/none", "none"}, {"/h/replaced", "none"}}),
              files);
    // The kept row's and the incurable row's.
    const std::string text = read_text(path_);
    const std::string file = " 1 2049 77 12 1700000000 0 1600000000 5 ";
    const std::string::size_type first = text.find(file);
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_NE(std::string::npos, text.find(file, first + 1)) << text;
    EXPECT_EQ(std::string::npos, text.find(file, text.find(file, first + 1) + 1)) << text;
}

TEST_F(ResultsTreeview, ClearEmptiesTheListAndRewritesTheFileAtOnce) {
    add(record("/h/x", "/h/x infected with V\n"));
    view_->store_results();
    ASSERT_NE(std::string::npos, read_text(path_).find("/h/x"));
    view_->clear();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(std::string::npos, read_text(path_).find("/h/x"));
    // The name set went too: the path is new again.
    EXPECT_TRUE(add(record("/h/x", "/h/x infected with V\n")));
}

TEST_F(ResultsTreeview, ADamagedFileKeepsTheRowsReadBeforeTheDamage) {
    const std::string header = "22 serialization::archive 18 0 0 ";
    // The second record's source is out of range.
    write_text(path_, header + "0 0 4 /h/a 1 21 /h/a infected with V\n 10 0 4 /h/b 7 2 r2 20 5");
    kavex_test::log_capture log;
    const owned_view_t tree;
    pel::results_treeview_t again(tree.widget, path_);
    bool invalid = false;
    for (const auto& l : log.lines())
        invalid = invalid || (l.first == LOG_WARNING && l.second.rfind("invalid " + path_ + ":", 0) == 0);
    EXPECT_TRUE(invalid);
    const std::vector<file_result_t> back = again.all_results();
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ("/h/a", back[0].path);
}

// Every row of a model, nested ones indented, with every column shown; a
// top-level row's record (the report, column 7) is compared through
// all_results().
std::string dump(GtkTreeModel* m, GtkTreeIter* parent = nullptr, int depth = 0) {
    std::ostringstream out;
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_iter_children(m, &it, parent); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *name = nullptr, *details = nullptr, *action = nullptr, *when = nullptr;
        GdkPixbuf *source = nullptr, *icon = nullptr;
        guint64 time = 0;
        gboolean error = FALSE;
        gint status = 0;
        gtk_tree_model_get(m, &it, 0, &source, 1, &name, 2, &icon, 3, &details, 4, &action, 5, &when, 6, &time, 8,
                           &error, 9, &status, -1);
        out << std::string(depth * 2, ' ') << (source ? "[src]" : "") << (icon ? "[icon]" : "")
            << (name ? name : "(unset)") << " | " << (details ? details : "(unset)") << " | "
            << (action ? action : "(unset)") << " | " << (when ? when : "") << time << " | " << error << " " << status
            << "\n";
        for (gpointer p : {gpointer(name), gpointer(details), gpointer(action), gpointer(when)})
            g_free(p);
        for (GdkPixbuf* p : {source, icon})
            if (p)
                g_object_unref(p);
        out << dump(m, &it, depth + 1);
    }
    return out.str();
}

// A result-list file of the given records, as the program writes one for
// rows whose files are not known.
struct list_file_t {
    std::vector<file_result_t> records;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        std::vector<pel::listed_result_t> rows;
        for (const file_result_t& r : records)
            rows.push_back(pel::listed_result_t{r, boost::none});
        pel::save_result_list(ar, rows);
    }
};

} // namespace

BOOST_CLASS_VERSION(list_file_t, pel::result_list_version)

namespace {

TEST_F(ResultsTreeview, AFileGivesTheRowsOfAddingItsRecordsInTurn) {
    const std::vector<std::vector<file_result_t>> cases = {
        {record("/h/a.zip", nested_report), record("/h/b", "/h/b infected with V\n"),
         record("/h/c", "/h/c infected with V\n/h/c - incurable\n"),
         record("/h/b", "/h/b infected with W\n/h/b - cured!\n", kavex::ipc::action_status_cured),
         record("/h/d", "/h/d infected with V\n", kavex::ipc::action_status_ignored, file_result_t::src_monitor),
         file_result_t("/h/e", file_result_t::src_scanner, "/h/e - read error\n", -1,
                       kavex::ipc::action_status_nothing)},
        // A record without a report changes the Action of a row read before.
        {record("/h/a", "/h/a infected with V\n"), record("/h/b", "/h/b infected with V\n"),
         record("/h/a", "", kavex::ipc::action_status_removed), record("/h/b", "/h/b infected with W\n"),
         record("/h/c", "/h/c infected with V\n")},
    };
    for (const std::vector<file_result_t>& records : cases) {
        view_->clear();
        for (const file_result_t& r : records)
            view_->add(r, pel::parse_report(r.report));
        // The list's own file is the archive of its records, one after
        // another.
        view_->store_results();
        {
            std::ostringstream listed;
            {
                boost::archive::text_oarchive ar(listed);
                const list_file_t file{view_->all_results()};
                ar << file;
            }
            EXPECT_EQ(listed.str(), read_text(path_));
        }
        {
            std::ofstream out(path_);
            boost::archive::text_oarchive ar(out);
            const list_file_t file{records};
            ar << file;
        }
        const owned_view_t tree;
        pel::results_treeview_t again(tree.widget, path_);
        EXPECT_EQ(dump(model()), dump(gtk_tree_view_get_model(GTK_TREE_VIEW(tree.widget))));
        EXPECT_EQ(view_->all_results(), again.all_results());
        EXPECT_EQ(view_->number_of_notifies(), again.number_of_notifies());
    }
}

} // namespace
