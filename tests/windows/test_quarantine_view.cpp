#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/dialog_answer.h"
#include "base/file_util.h"
#include "base/gtk_test_support.h"
#include "base/temp_dir.h"
#include "base/xml_form.h"
#include "main_loop_runner.h"
#include "child_wait.h"
#include "private_display.h"
#include "single_threaded.h"
#include "threats/report_helpers.h"
#include "windows/quarantine_questions.h"
#include "windows/quarantine_stats.h"
#include "windows/quarantine_view.h"
#include "tree_rows.h"
#include "work_area.h"

namespace {

// The page's form, loaded once from the staged file, with one view and one
// statistics block over it, as the page keeps them.
struct page_t {
    pel::xml_form_t form{KAVEX_STAGING_ROOT "/opt/kavex/doc/kavex-pel/quarantine_window.glade"};
    pel::quarantine_view_t* view = nullptr;
    pel::quarantine_stats_t* stats = nullptr;

    GtkWidget* get(const char* name) { return form.xml()->get(name); }
    GtkTreeView* tree() { return GTK_TREE_VIEW(get("quarantine_treeview")); }
    GtkTreeModel* model() { return gtk_tree_view_get_model(tree()); }
};

page_t& page() {
    static page_t* p = [] {
        auto* pg = new page_t;
        pg->form.init_form();
        pg->view = new pel::quarantine_view_t(pg->tree(), GTK_MENU(pg->get("popup_menu")));
        pg->stats = new pel::quarantine_stats_t(pg->form.xml());
        gtk_widget_show(pg->get("window1"));
        return pg;
    }();
    return *p;
}

pel::qu_file_t::qu_file_status_t record(const std::string& stored, const std::string& report) {
    pel::qu_file_t::qu_file_status_t r;
    r.time = 1700000000;
    r.quarantine_name = stored;
    r.original_name = "/home/u/" + stored.substr(stored.rfind('/') + 1);
    r.report = report;
    return r;
}

using kavex_test::cell_text;

std::vector<std::string> top_names() { return kavex_test::column_texts(page().model(), 1); }

// A button event of the view at the middle of the row of path.
gboolean click(const char* path_text, GdkEventType type, guint button) {
    GtkTreePath* path = gtk_tree_path_new_from_string(path_text);
    GdkRectangle cell;
    gtk_tree_view_get_cell_area(page().tree(), path, gtk_tree_view_get_column(page().tree(), 0), &cell);
    gtk_tree_path_free(path);
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(page().tree())));
    event->button.x = cell.x + 5;
    event->button.y = cell.y + cell.height / 2;
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    event->button.device = gdk_device_get_core_pointer();
    gboolean handled = FALSE;
    g_signal_emit_by_name(page().tree(), type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event",
                          event, &handled);
    gdk_event_free(event);
    return handled;
}

bool selected(const char* path_text) {
    GtkTreePath* path = gtk_tree_path_new_from_string(path_text);
    const bool on = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(page().tree()), path);
    gtk_tree_path_free(path);
    return on;
}

void select(const char* path_text) {
    GtkTreePath* path = gtk_tree_path_new_from_string(path_text);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(page().tree()), path);
    gtk_tree_path_free(path);
}

bool menu_shown() { return gtk_widget_get_visible(page().get("popup_menu")); }

// Runs `body` in a child forked while this process is single-threaded; the
// child's wait status. The child reports through GoogleTest's output.
int in_child(const std::function<void()>& body) {
    kavex_test::wait_until_single_threaded();
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    return kavex_test::wait_child(pid);
}

class QuarantineView : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        page().view->clear();
        kavex_test::run_pending();
    }
    void TearDown() override {
        gtk_menu_popdown(GTK_MENU(page().get("popup_menu")));
        kavex_test::run_pending();
    }
    temp_dir_t tmp;
};

const char* const archive_report =
    "/home/u/a.zip - archive\n"
    ">/home/u/a.zip/b.tar - archive\n"
    ">>/home/u/a.zip/b.tar/c.exe infected with EICAR-Test-File\n";

TEST_F(QuarantineView, ShowsReportLinesAsSubRowsThatCannotBeChosen) {
    write_text(tmp / "a.zip", std::string(2048, 'z'));
    page().view->add(record(tmp / "a.zip", archive_report));
    page().view->add(record(tmp / "plain.bin", ""));
    kavex_test::run_pending();

    GtkTreeModel* model = page().model();
    ASSERT_EQ(2, gtk_tree_model_iter_n_children(model, nullptr));
    GtkTreeIter row, child, grandchild;
    ASSERT_TRUE(gtk_tree_model_get_iter_from_string(model, &row, "0"));
    EXPECT_EQ("a.zip", cell_text(model, &row, 1));
    EXPECT_EQ("/home/u/a.zip", cell_text(model, &row, 4));
    EXPECT_EQ("2.0 KB", cell_text(model, &row, 5));
    EXPECT_EQ(0u, cell_text(model, &row, 7).find("2023/11/"));
    EXPECT_EQ(' ', cell_text(model, &row, 7).back());
    ASSERT_TRUE(gtk_tree_model_get_iter_from_string(model, &child, "0:0"));
    EXPECT_EQ("b.tar", cell_text(model, &child, 1));
    ASSERT_TRUE(gtk_tree_model_get_iter_from_string(model, &grandchild, "0:0:0"));
    EXPECT_EQ("c.exe", cell_text(model, &grandchild, 1));
    EXPECT_EQ(pel::get_description(kavex::parser::entry_infected) + " EICAR-Test-File",
              cell_text(model, &grandchild, 3));
    EXPECT_EQ("", cell_text(model, &grandchild, 4));

    // The plain file: an empty report reads as an infected file.
    ASSERT_TRUE(gtk_tree_model_get_iter_from_string(model, &row, "1"));
    EXPECT_EQ(pel::get_description(kavex::parser::entry_infected) + " ", cell_text(model, &row, 3));
    EXPECT_FALSE(gtk_tree_model_iter_has_child(model, &row));

    gtk_tree_view_expand_all(page().tree());
    kavex_test::run_pending();
    select("0");
    select("0:0");
    EXPECT_FALSE(selected("0:0"));
    EXPECT_TRUE(click("0:0", GDK_BUTTON_PRESS, 3));
    EXPECT_TRUE(click("0:0", GDK_BUTTON_RELEASE, 3));
    EXPECT_FALSE(menu_shown());
    EXPECT_EQ(std::vector<std::string>{"a.zip"}, page().view->get_selected());
}

TEST_F(QuarantineView, SortsSizesByBytes) {
    write_text(tmp / "big.bin", std::string(1536 * 1024, 'b'));
    write_text(tmp / "small.bin", std::string(900 * 1024, 's'));
    page().view->add(record(tmp / "big.bin", ""));
    page().view->add(record(tmp / "small.bin", ""));
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(page().model()), 5, GTK_SORT_ASCENDING);
    EXPECT_EQ((std::vector<std::string>{"small.bin", "big.bin"}), top_names());
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(page().model()), 5, GTK_SORT_DESCENDING);
    EXPECT_EQ((std::vector<std::string>{"big.bin", "small.bin"}), top_names());
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(page().model()), GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID,
                                         GTK_SORT_ASCENDING);
}

TEST_F(QuarantineView, StatisticsOfAnEmptyQuarantine) {
    page().stats->clear();
    page().stats->set_quarantine_size(0);
    page().stats->set_quarantine_size_percent(250);
    for (const char* name : {"total_label", "infected_label", "malicious_label", "suspicious_label"})
        EXPECT_STREQ("0", gtk_label_get_text(GTK_LABEL(page().get(name)))) << name;
    EXPECT_STREQ("0.0", gtk_label_get_text(GTK_LABEL(page().get("quarantine_size_label"))));
    // Width 0, length 1: only the ends and the shortest middle are drawn.
    for (const char* name : {"total_stripe", "infected_stripe", "malicious_stripe", "suspicious_stripe"}) {
        EXPECT_TRUE(kavex_test::run_until([&] {
            int w = 0;
            gtk_widget_get_size_request(page().get(name), &w, nullptr);
            return w == 12;
        })) << name;
    }
    GtkProgressBar* bar = GTK_PROGRESS_BAR(page().get("percent_progressbar"));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(bar)));
    EXPECT_DOUBLE_EQ(1.0, gtk_progress_bar_get_fraction(bar));
    EXPECT_STREQ("Used space: 100 %", gtk_progress_bar_get_text(bar));
}

TEST_F(QuarantineView, StatisticsCountTheReports) {
    page().stats->clear();
    page().stats->add(pel::parse_report(archive_report));
    page().stats->add(pel::parse_report("/x infected with V\n/y - adware A\n"));
    page().stats->update_view();
    page().stats->set_quarantine_size(1.5 * 1024 * 1024);
    page().stats->set_quarantine_size_percent(42);
    EXPECT_STREQ("2", gtk_label_get_text(GTK_LABEL(page().get("total_label"))));
    EXPECT_STREQ("1.5", gtk_label_get_text(GTK_LABEL(page().get("quarantine_size_label"))));
    EXPECT_STREQ("MB", gtk_label_get_text(GTK_LABEL(page().get("quarantine_size_unit_label"))));
    EXPECT_STREQ("Used space: 42 %", gtk_progress_bar_get_text(GTK_PROGRESS_BAR(page().get("percent_progressbar"))));
    const std::string infected = gtk_label_get_text(GTK_LABEL(page().get("infected_label")));
    EXPECT_NE("0", infected);
}

// An entry of the working list as the store reads it.
boost::shared_ptr<pel::qu_file_t> entry(const std::string& stored, const std::string& report,
                                        int64_t time = 1700000000) {
    auto file = boost::make_shared<pel::qu_file_t>();
    file->status = record(stored, report);
    file->status.time = time;
    file->current_path = stored;
    return file;
}

bool expanded(const std::string& path_text) {
    if (path_text.empty() || path_text[0] == ':')
        return false;
    GtkTreePath* path = gtk_tree_path_new_from_string(path_text.c_str());
    const bool open = gtk_tree_view_row_expanded(page().tree(), path);
    gtk_tree_path_free(path);
    return open;
}

// The path of the top row of that name; "" where none is.
std::string row_of(const std::string& name) {
    const std::vector<std::string> names = top_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return std::to_string(i);
    return "";
}

// Listed anew (a refresh), the entries keep what the person made of them:
// the rows chosen and those opened, by the entries they are on, in the
// order chosen by a header; an entry gone, or another under its name, is
// no longer chosen, and nothing else gets chosen. The page's button hears
// of it once.
TEST_F(QuarantineView, ListedAnewKeepsTheChosenAndOpenedRowsOnTheirEntries) {
    std::vector<bool> changes;
    boost::signals2::scoped_connection c =
        page().view->sig_selection_changed.connect([&](bool any) { changes.push_back(any); });
    for (const char* name : {"a.bin", "b.zip", "c.bin", "d.zip", "e.bin"})
        write_text(tmp / name, name);
    const auto a = entry(tmp / "a.bin", ""), b = entry(tmp / "b.zip", archive_report), c_ = entry(tmp / "c.bin", ""),
               d = entry(tmp / "d.zip", archive_report), e = entry(tmp / "e.bin", "");
    page().view->show_entries({a, b, c_, d});
    EXPECT_EQ((std::vector<std::string>{"a.bin", "b.zip", "c.bin", "d.zip"}), top_names());
    EXPECT_TRUE(page().view->get_selected().empty()) << "a row chosen for the person";
    select(row_of("b.zip").c_str());
    select(row_of("c.bin").c_str());
    GtkTreePath* open = gtk_tree_path_new_from_string(row_of("d.zip").c_str());
    gtk_tree_view_expand_row(page().tree(), open, TRUE);
    gtk_tree_path_free(open);
    ASSERT_TRUE(expanded(row_of("d.zip") + ":0"));

    const struct {
        const char* name;
        pel::quarantine_t::file_list_t list;
        std::vector<std::string> chosen;
        bool d_open;
    } cases[] = {
        {"the same entries", {a, b, c_, d}, {"b.zip", "c.bin"}, true},
        {"one more, first", {e, a, b, c_, d}, {"b.zip", "c.bin"}, true},
        {"a chosen one gone", {a, b, d, e}, {"b.zip"}, true},
        {"the opened one gone", {a, e}, {}, false},
    };
    // Chosen again before each case: a case's entries are the next one's
    // start.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        page().view->show_entries({a, b, c_, d});
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(page().tree()));
        select(row_of("b.zip").c_str());
        select(row_of("c.bin").c_str());
        open = gtk_tree_path_new_from_string(row_of("d.zip").c_str());
        gtk_tree_view_expand_row(page().tree(), open, TRUE);
        gtk_tree_path_free(open);
        changes.clear();
        page().view->show_entries(k.list);
        EXPECT_EQ(k.chosen, page().view->get_selected());
        EXPECT_EQ((std::vector<bool>{!k.chosen.empty()}), changes);
        if (k.d_open) {
            EXPECT_TRUE(expanded(row_of("d.zip")));
            EXPECT_TRUE(expanded(row_of("d.zip") + ":0"));
        }
        EXPECT_FALSE(expanded(row_of("b.zip")));
    }

    // Another file put under a chosen name is another entry.
    page().view->show_entries({a, b, c_, d});
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(page().tree()));
    select(row_of("b.zip").c_str());
    write_text(tmp / "new b.zip", "another");
    ASSERT_EQ(0, ::rename((tmp / "new b.zip").c_str(), (tmp / "b.zip").c_str()));
    page().view->show_entries({a, b, c_, d});
    EXPECT_TRUE(page().view->get_selected().empty());

    // Sorted by a header, the list stays so.
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(page().model()), 1, GTK_SORT_DESCENDING);
    page().view->show_entries({a, c_, e, b});
    EXPECT_EQ((std::vector<std::string>{"e.bin", "c.bin", "b.zip", "a.bin"}), top_names());
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(page().model()), GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID,
                                         GTK_SORT_ASCENDING);

    // None, then one.
    page().view->show_entries({});
    EXPECT_TRUE(top_names().empty());
    EXPECT_TRUE(page().view->get_selected().empty());
    page().view->show_entries({a});
    EXPECT_EQ(std::vector<std::string>{"a.bin"}, top_names());
    EXPECT_TRUE(page().view->get_selected().empty());
}

// Information files are written by other programs too: an entry whose time
// or arrival no calendar reads is listed as of an unknown date.
TEST_F(QuarantineView, AnEntryOfNoDateIsListedAsOfAnUnknownDate) {
    pel::qu_file_t::qu_file_status_t far_ahead = record(tmp / "ahead.bin", "");
    far_ahead.arrival = 67768036191676800;
    pel::qu_file_t::qu_file_status_t largest = record(tmp / "largest.bin", "");
    largest.time = std::numeric_limits<int64_t>::max();
    for (const auto& r : {far_ahead, largest, record(tmp / "dated.bin", "")})
        page().view->add(r);
    GtkTreeModel* model = page().model();
    const std::vector<std::string> dates = kavex_test::column_texts(model, 7);
    ASSERT_EQ(3u, dates.size());
    EXPECT_EQ("unknown date", dates[0]);
    EXPECT_EQ("unknown date", dates[1]);
    EXPECT_EQ(0u, dates[2].find("2023/11/"));
}

// Opening a menu grabs the pointer and the keyboard, and GTK gives up the
// menu when another client of the display holds a grab: on the display the
// tests share, a test running beside this one may, at any moment. So this
// test has a display of its own, and GTK runs in a child that ends before
// that display does.
TEST(QuarantineViewMenu, ARightClickKeepsAMultipleSelectionAndOpensTheMenuOnRelease) {
    const auto body = [] {
        ASSERT_TRUE(gtk_test_ready());
        temp_dir_t tmp;
        std::vector<bool> changes;
        boost::signals2::scoped_connection c =
            page().view->sig_selection_changed.connect([&](bool any) { changes.push_back(any); });
        page().view->add(record(tmp / "one.bin", ""));
        page().view->add(record(tmp / "two.bin", ""));
        page().view->add(record(tmp / "three.bin", ""));
        kavex_test::run_pending();
        // Rows coming in choose nothing.
        EXPECT_TRUE(page().view->get_selected().empty());
        select("0");
        select("2");
        ASSERT_FALSE(changes.empty());
        EXPECT_TRUE(changes.back());

        EXPECT_TRUE(click("2", GDK_BUTTON_PRESS, 3));
        EXPECT_FALSE(menu_shown());
        EXPECT_TRUE(click("2", GDK_BUTTON_RELEASE, 3));
        EXPECT_TRUE(menu_shown());
        EXPECT_EQ((std::vector<std::string>{"one.bin", "three.bin"}), page().view->get_selected());

        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(page().tree()));
        EXPECT_FALSE(changes.back());
        gtk_menu_popdown(GTK_MENU(page().get("popup_menu")));
    };
    // All tests in one process (not as ctest runs them): GTK is up already.
    if (gdk_display_get_default()) {
        body();
        return;
    }
    private_display_t display;
    EXPECT_EQ(0, in_child(body));
}

} // namespace

namespace {

using kavex_test::set_work_area;
using kavex_test::within_work_area;
using kavex_test::work_area;

// The rows of a list, one a line.
std::string rows_text(GtkTreeView* view) {
    std::string text;
    for (const std::string& row : kavex_test::column_texts(gtk_tree_view_get_model(view), 0))
        text += (text.empty() ? "" : "\n") + row;
    return text;
}

// The label or list below `w`, shown, that shows the text (a list one line
// of it a row); null when none does.
GtkWidget* text_showing(GtkWidget* w, const std::string& text) {
    if (!gtk_widget_get_visible(w))
        return nullptr;
    if (GTK_IS_LABEL(w))
        return gtk_label_get_text(GTK_LABEL(w)) == text ? w : nullptr;
    if (GTK_IS_TREE_VIEW(w))
        return rows_text(GTK_TREE_VIEW(w)) == text.substr(0, text.find_last_not_of('\n') + 1) ? w : nullptr;
    if (!GTK_IS_CONTAINER(w))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c && !found; c = c->next)
        found = text_showing(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

// Every line of the text can be scrolled to: a label is given its whole
// height, and the scroll reaches it; a list, scrolled to its end, shows the
// end of its last row.
::testing::AssertionResult whole_within_reach(GtkWidget* shown, GtkScrolledWindow* scrolled) {
    if (GTK_IS_LABEL(shown)) {
        GtkRequisition wanted;
        gtk_widget_size_request(shown, &wanted);
        GtkAllocation given;
        gtk_widget_get_allocation(shown, &given);
        if (given.height < wanted.height)
            return ::testing::AssertionFailure() << "lines of the text are cut off";
        if (gtk_adjustment_get_upper(gtk_scrolled_window_get_vadjustment(scrolled)) < given.height)
            return ::testing::AssertionFailure() << "the scroll does not reach the end of the text";
        return ::testing::AssertionSuccess();
    }
    GtkTreeView* view = GTK_TREE_VIEW(shown);
    const gint rows = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr);
    GtkTreePath* last = gtk_tree_path_new_from_indices(rows - 1, -1);
    gtk_tree_view_scroll_to_cell(view, last, nullptr, FALSE, 0, 0);
    kavex_test::run_until_idle();
    GtkAdjustment* down = gtk_scrolled_window_get_vadjustment(scrolled);
    gtk_adjustment_set_value(down, gtk_adjustment_get_upper(down) - gtk_adjustment_get_page_size(down));
    kavex_test::run_until_idle();
    GdkRectangle cell, seen;
    gtk_tree_view_get_background_area(view, last, nullptr, &cell);
    gtk_tree_view_get_visible_rect(view, &seen);
    gtk_tree_path_free(last);
    if (cell.height <= 0 || cell.y + cell.height > seen.height || cell.y + cell.height <= 0)
        return ::testing::AssertionFailure() << "the last row is not reached: it lies at " << cell.y << " to "
                                             << cell.y + cell.height << ", 0 to " << seen.height << " is shown";
    return ::testing::AssertionSuccess();
}

std::string names(int count, std::size_t length) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        list += std::string(length - n.size(), 'x') + n + "\n";
    }
    return list;
}

struct question_row_t {
    const char* name;
    std::string text;
    std::string secondary;
};

// Every question of the page about a list of entries, or about one of a
// long name, stays within the work area of a 1024x768 screen with its
// buttons (not under the desktop's panel, either), and its whole text can be
// scrolled to.
TEST(QuarantineQuestions, FitTheWorkAreaWithTheirButtonsAndScrollTheirWholeText) {
    const std::string remove = "Do you really want to delete files?";
    const question_row_t rows[] = {
        {"one name", remove, "a.bin\n"},
        {"100 names", remove, names(100, 24)},
        {"5 000 names", remove, names(5000, 24)},
        {"a name of 3 000 characters",
         "Quarantine size more than 10 percent of available disk space\nDo you want to delete file?",
         std::string(3000, 'n')},
        {"a path of 3 000 characters", "/" + std::string(2999, 'p') + " already exists. Do you want to overwrite it?",
         ""},
    };
    const auto body = [&] {
        ASSERT_TRUE(gtk_test_ready());
        set_work_area();
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            bool looked = false;
            struct look_t {
                const question_row_t* row;
                bool* looked;
            } look{&row, &looked};
            // Looks once the box is laid out on the screen, then says no.
            const guint source = g_timeout_add(
                20,
                [](gpointer data) -> gboolean {
                    auto* l = static_cast<look_t*>(data);
                    GtkWidget* box = shown_window(is_message_dialog);
                    if (!box || !gtk_widget_get_mapped(box) || gtk_events_pending())
                        return TRUE;
                    *l->looked = true;
                    EXPECT_TRUE(within_work_area(box, "the question"));
                    GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
                    GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
                    EXPECT_TRUE(within_work_area(yes, "Yes"));
                    EXPECT_TRUE(within_work_area(no, "No"));
                    // The text naming the files, every line of it within
                    // the scroll's reach.
                    gchar* text = nullptr;
                    gchar* secondary = nullptr;
                    g_object_get(box, "text", &text, "secondary-text", &secondary, nullptr);
                    EXPECT_EQ(l->row->text, text ? text : "");
                    EXPECT_EQ(l->row->secondary, secondary ? secondary : "");
                    g_free(text);
                    g_free(secondary);
                    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
                    const std::string& naming = l->row->secondary.empty() ? l->row->text : l->row->secondary;
                    GtkWidget* shown = text_showing(area, naming);
                    EXPECT_TRUE(shown) << "nothing shows the names";
                    GtkWidget* scrolled = shown ? gtk_widget_get_ancestor(shown, GTK_TYPE_SCROLLED_WINDOW) : nullptr;
                    EXPECT_TRUE(scrolled) << "the names do not scroll";
                    if (shown && scrolled) {
                        EXPECT_TRUE(whole_within_reach(shown, GTK_SCROLLED_WINDOW(scrolled)));
                    }
                    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
                    return FALSE;
                },
                &look);
            EXPECT_FALSE(pel::qu_ask_yes_no(nullptr, row.text, row.secondary));
            if (!looked)
                g_source_remove(source);
            EXPECT_TRUE(looked);
        }
    };
    // A screen of its own, whose size and work area the question is
    // measured against.
    if (gdk_display_get_default())
        GTEST_SKIP() << "GTK is up on another screen already";
    private_display_t display("1024x768x24");
    EXPECT_EQ(0, in_child(body));
}

} // namespace
