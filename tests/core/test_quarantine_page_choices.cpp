// The Quarantine page in the running program as an ordinary user, with what
// the person chose and opened on it: the rows chosen stay on their entries
// and the rows opened stay open across a refresh, an act, root's question
// and files the monitor's pop-up moves in (which the page lists while it is
// shown), and a toolbar act with nothing chosen does nothing. An entry whose
// information holds a date no calendar reads, or a date line that cannot be
// read, stays, shown as of an unknown date with what else was read, and told
// of once. The question about many entries stays within a
// 1024x768 screen with its buttons, and a click of the mouse answers it.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "app_child.h"
#include "base/dialog_answer.h"
#include "base/pel_system.h"
#include "base/su_stand_ins.h"
#include "desktop/pel_pictures.h"
#include "journal/journal.h"
#include "private_display.h"
#include "quarantine/info_file_text.h"
#include "result_lists.h"
#include "root_and_quarantine_rows.h"
#include "threat_popup.h"
#include "tree_rows.h"
#include "work_area.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;

const int64_t day = 24 * 60 * 60;

// A home of the person's whose Quarantine holds entries written as this
// program writes them, before the start.
struct page_home_t : user_engine_home_t {
    page_home_t() : user_engine_home_t({}) {
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 50\n";
        ::mkdir(store().c_str(), 0700);
    }
    std::string store() const { return kavex_dir() + "/quarantine"; }

    // An entry of that name from `original`; its report names an archive
    // with a threat inside where `archive`.
    pel::qu_file_t::qu_file_status_t& put(const std::string& name, const std::string& original, bool archive = false) {
        pel::qu_file_t::qu_file_status_t status;
        status.time = std::time(nullptr) - day;
        status.arrival = status.time;
        status.quarantine_name = store() + "/" + name;
        status.original_name = original;
        status.mode = 0100644;
        status.uid = other_uid;
        status.gid = other_uid;
        status.report = archive ? original + " - archive ZIP\n>" + original + "/inner.exe infected with EICAR\n"
                                : original + " infected with EICAR\n";
        entries.push_back(status);
        return entries.back();
    }
    // Writes the entries put.
    void write() const {
        for (const auto& status : entries) {
            std::ofstream(status.quarantine_name) << "content of " << status.original_name;
            std::ofstream(status.quarantine_name + "__file_info") << pel::make_info_file_text(status);
        }
    }

    std::vector<pel::qu_file_t::qu_file_status_t> entries;
};

GtkTreeView* list() { return GTK_TREE_VIEW(quarantine_page("quarantine_treeview")); }
GtkTreeModel* model() { return gtk_tree_view_get_model(list()); }

std::vector<std::string> listed() { return kavex_test::column_texts(model(), 1); }

std::vector<std::string> chosen() {
    std::vector<std::string> names;
    kavex_test::each_row(model(), [&](GtkTreeIter* row) {
        if (gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(list()), row))
            names.push_back(kavex_test::cell_text(model(), row, 1));
    });
    return names;
}

void choose(const std::vector<std::string>& names) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(list());
    gtk_tree_selection_unselect_all(selection);
    kavex_test::each_row(model(), [&](GtkTreeIter* row) {
        if (std::find(names.begin(), names.end(), kavex_test::cell_text(model(), row, 1)) != names.end())
            gtk_tree_selection_select_iter(selection, row);
    });
}

// The path of the entry's row; empty where it is not listed.
GtkTreePath* row_of(const std::string& name) {
    GtkTreePath* found = nullptr;
    kavex_test::each_row(model(), [&](GtkTreeIter* row) {
        if (!found && kavex_test::cell_text(model(), row, 1) == name)
            found = gtk_tree_model_get_path(model(), row);
    });
    return found;
}

void open_row(const std::string& name) {
    GtkTreePath* path = row_of(name);
    ASSERT_TRUE(path);
    gtk_tree_view_expand_row(list(), path, TRUE);
    gtk_tree_path_free(path);
}

bool opened(const std::string& name) {
    GtkTreePath* path = row_of(name);
    if (!path)
        return false;
    const bool open = gtk_tree_view_row_expanded(list(), path);
    gtk_tree_path_free(path);
    return open;
}

std::string date_of(const std::string& name) {
    std::string date = "<not listed>";
    kavex_test::each_row(model(), [&](GtkTreeIter* row) {
        if (kavex_test::cell_text(model(), row, 1) == name)
            date = kavex_test::cell_text(model(), row, 7);
    });
    return date;
}

void show_page() {
    pel::pel_main()->show();
    pel::pel_main()->switch_component("Quarantine");
}

// Shown anew, as after a look at another page.
void refresh() {
    pel::pel_main()->switch_component("Results");
    show_page();
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> pelmora_lines_with(const std::string& part) {
    std::vector<std::string> lines;
    for (const auto& m : pel::journal()->get_messages())
        if (m.component == "Pelmora" && m.text.find(part) != std::string::npos)
            lines.push_back(m.text);
    return lines;
}

// Every message dialog that comes up is answered no and counted.
struct questions_declined_t {
    questions_declined_t() { source = g_timeout_add(20, &tick, this); }
    ~questions_declined_t() { g_source_remove(source); }
    static gboolean tick(gpointer data) {
        auto* self = static_cast<questions_declined_t*>(data);
        if (GtkWidget* box = shown_window(is_message_dialog)) {
            ++self->asked;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
        }
        return TRUE;
    }
    int asked = 0;
    guint source = 0;
};

// Two of the person's files that their monitor, asking for each, finds.
struct arrivals_t {
    explicit arrivals_t(const page_home_t& home) : folder(home.path + "/downloads") {
        ::mkdir(folder.c_str(), 0755);
        for (const char* name : {"new1.exe", "new2.exe"})
            std::ofstream(folder + "/" + name) << "virus";
        std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
    }
    const std::string folder;
};

// Chosen rows stay on their entries and opened rows stay open, through a
// refresh, root's question, an act, and entries that arrive while the page
// is shown; a second Restore from the toolbar after the chosen entry went
// back restores nothing.
TEST(QuarantinePageChoices, StayOnTheEntriesChosenThroughRefreshesActsRootsQuestionAndArrivals) {
    page_home_t home;
    const std::string folder = home.path + "/t";
    ::mkdir(folder.c_str(), 0755);
    const std::string roots = home.top.path() + "/roots";
    kavex_test::actions_fixture_t::make_dir(roots, 0, 0755);
    home.put("a.bin", folder + "/a.bin");
    home.put("b.bin", folder + "/b.bin");
    home.put("c.zip", folder + "/c.zip", true);
    home.put("d.bin", folder + "/d.bin");
    // The person's own file root took from root's folder: it goes back
    // through root.
    home.put("e.bin", roots + "/e.bin").taken_by_root = true;
    home.write();
    // b's place is taken: its restore asks, and is declined.
    std::ofstream(folder + "/b.bin") << "the person's";
    const arrivals_t arrivals(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            set_qu_free_space(1 << 30, 1 << 30);
            show_page();
            ASSERT_TRUE(run_until([] { return gtk_widget_get_mapped(GTK_WIDGET(list())) && listed().size() == 5; }));
            choose({"b.bin", "d.bin"});
            open_row("c.zip");

            refresh();
            EXPECT_EQ((std::vector<std::string>{"b.bin", "d.bin"}), chosen()) << "after a refresh";
            EXPECT_TRUE(opened("c.zip")) << "after a refresh";

            // Root's question is up, the page listed anew after the act.
            choose({"e.bin"});
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
            EXPECT_EQ(std::vector<std::string>{"e.bin"}, chosen()) << "with root's question up";
            EXPECT_TRUE(opened("c.zip")) << "with root's question up";
            ASSERT_TRUE(answer_root(false));
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(std::vector<std::string>{"e.bin"}, chosen()) << "after root's question";

            // b's overwrite declined, d restored: b stays chosen.
            {
                questions_declined_t declined;
                choose({"b.bin", "d.bin"});
                gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
                EXPECT_EQ(1, declined.asked);
            }
            EXPECT_EQ((std::vector<std::string>{"a.bin", "b.bin", "c.zip", "e.bin"}), listed());
            EXPECT_EQ(std::vector<std::string>{"b.bin"}, chosen()) << "after an act";
            EXPECT_TRUE(opened("c.zip")) << "after an act";

            // Restore from the toolbar, twice after one choice: the second
            // has nothing chosen, and does nothing.
            choose({"a.bin"});
            gtk_button_clicked(GTK_BUTTON(quarantine_page("action_button")));
            EXPECT_TRUE(chosen().empty());
            EXPECT_FALSE(gtk_widget_get_sensitive(quarantine_page("action_button")));
            {
                questions_declined_t declined;
                gtk_button_clicked(GTK_BUTTON(quarantine_page("action_button")));
                EXPECT_EQ(0, declined.asked);
            }
            EXPECT_EQ((std::vector<std::string>{"b.bin", "c.zip", "e.bin"}), listed());
            // d's and a's.
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(2u, pelmora_lines_with(" restored to ").size())
                << ::testing::PrintToString(pelmora_lines_with(" restored to "));

            // The monitor's pop-up moves two files in while the page is
            // shown.
            choose({"b.bin"});
            for (const char* name : {"new1.exe", "new2.exe"}) {
                const std::string path = arrivals.folder + "/" + name;
                ASSERT_EQ("no reply", notify(path, "1"));
                ASSERT_TRUE(popup_for(path));
                answer(popup(), 1, false);
            }
            EXPECT_TRUE(run_until([] { return listed().size() == 5; }))
                << "not listed while shown: " << ::testing::PrintToString(listed());
            EXPECT_STREQ("5", gtk_label_get_text(GTK_LABEL(quarantine_page("total_label"))));
            EXPECT_EQ(std::vector<std::string>{"b.bin"}, chosen()) << "after arrivals";
            EXPECT_TRUE(opened("c.zip")) << "after arrivals";
        },
        as_user_from_the_start(home)));
    EXPECT_EQ("the person's", pel_test::read_file(folder + "/b.bin"));
    EXPECT_TRUE(pel_test::exists(home.store() + "/b.bin"));
}

// As the person: backups of 2001 whose "time" or "arrival" line cannot be
// read (missing, empty, letters, a fraction, 20 digits) stay through the
// clean-up when the page opens, listed as of an unknown date with their
// original path and the backup's icon, each told of once; a backup of 2001
// read whole goes.
TEST(QuarantinePageChoices, BackupsWhoseDatesCannotBeReadStayListedWithWhatWasRead) {
    page_home_t home;
    const std::string folder = home.path + "/t";
    const int64_t in_2001 = 1000000000;
    struct spoiled_t {
        const char* name;
        const char* key;
        // None: the line is missing.
        boost::optional<std::string> value;
    };
    const spoiled_t spoiled[] = {
        {"arrival-empty.bin", "arrival", std::string()},
        {"arrival-letters.bin", "arrival", std::string("tomorrow")},
        {"arrival-fraction.bin", "arrival", std::string("1000000000.5")},
        {"arrival-20-digits.bin", "arrival", std::string("99999999999999999999")},
        {"time-missing.bin", "time", boost::none},
        {"time-empty.bin", "time", std::string()},
        {"time-letters.bin", "time", std::string("yesterday")},
        {"time-fraction.bin", "time", std::string("1000000000.5")},
        {"time-20-digits.bin", "time", std::string("10000000000000000000")},
    };
    for (const auto& s : spoiled) {
        auto& status = home.put(s.name, folder + "/" + s.name);
        status.state = "temp";
        status.time = status.arrival = in_2001;
    }
    auto& gone = home.put("old.bin", folder + "/old.bin");
    gone.state = "temp";
    gone.time = gone.arrival = in_2001;
    home.write();
    for (const auto& s : spoiled) {
        const std::string info = home.store() + "/" + s.name + "__file_info";
        std::string text = pel_test::read_file(info);
        const std::string line = std::string(s.key) + " = " + std::to_string(in_2001) + "\n";
        const std::string::size_type at = text.find(line);
        ASSERT_NE(std::string::npos, at) << s.name;
        text.replace(at, line.size(), s.value ? std::string(s.key) + " = " + *s.value + "\n" : std::string());
        std::ofstream(info, std::ios::trunc) << text;
    }

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            set_qu_free_space(1 << 30, 1 << 30);
            show_page();
            ASSERT_TRUE(run_until([] { return gtk_widget_get_mapped(GTK_WIDGET(list())) && !listed().empty(); }));
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> shown = listed();
            EXPECT_FALSE(has(shown, "old.bin"));
            EXPECT_EQ(std::size(spoiled), shown.size()) << ::testing::PrintToString(shown);
            for (const auto& s : spoiled) {
                SCOPED_TRACE(s.name);
                EXPECT_EQ("unknown date", date_of(s.name));
                GtkTreePath* path = row_of(s.name);
                ASSERT_TRUE(path);
                GtkTreeIter row;
                ASSERT_TRUE(gtk_tree_model_get_iter(model(), &row, path));
                gtk_tree_path_free(path);
                EXPECT_EQ(folder + "/" + s.name, kavex_test::cell_text(model(), &row, 4));
                GdkPixbuf* icon = nullptr;
                gtk_tree_model_get(model(), &row, 0, &icon, -1);
                EXPECT_EQ(pel_pictures::temp_file_icon(), icon);
                if (icon)
                    g_object_unref(icon);
                EXPECT_EQ(1u, pelmora_lines_with(std::string(s.name) + ", the backup of ").size());
            }
        },
        as_user_from_the_start(home)));
    for (const auto& s : spoiled)
        EXPECT_TRUE(pel_test::exists(home.store() + "/" + s.name)) << s.name;
    EXPECT_FALSE(pel_test::exists(home.store() + "/old.bin"));
}

using kavex_test::on_screen;
using kavex_test::set_work_area;
using kavex_test::within_work_area;
using kavex_test::work_area;

// On a 1024x768 screen of its own: backups whose arrival no calendar reads
// stay through the clean-ups of two showings, listed as of an unknown date
// and told of once each, while an old one goes. Then Remove of all 100
// entries: the question stays within the work area with its buttons, and a
// click on Yes removes them.
TEST(QuarantinePageChoices, ABackupOfNoDateStaysAndTheQuestionAboutAHundredIsAnsweredByMouse) {
    private_display_t display("1024x768x24");
    page_home_t home;
    const std::string folder = home.path + "/t";
    const int64_t old = std::time(nullptr) - 40 * day;
    for (const auto& undated : {std::make_pair("ahead.bin", int64_t(67768036191676800)),
                                std::make_pair("largest.bin", std::numeric_limits<int64_t>::max())}) {
        auto& status = home.put(undated.first, folder + "/" + undated.first);
        status.state = "temp";
        status.time = old;
        status.arrival = undated.second;
    }
    auto& gone = home.put("old.bin", folder + "/old.bin");
    gone.state = "temp";
    gone.time = gone.arrival = old;
    for (int i = 0; i < 98; ++i) {
        const std::string name = "entry-" + std::to_string(100 + i) + ".bin";
        home.put(name, folder + "/" + name);
    }
    home.write();

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            set_work_area();
            set_qu_free_space(1 << 30, 1 << 30);
            show_page();
            ASSERT_TRUE(run_until([] { return gtk_widget_get_mapped(GTK_WIDGET(list())) && !listed().empty(); }));
            EXPECT_EQ(100u, listed().size());
            for (int showing = 1; showing <= 2; ++showing) {
                SCOPED_TRACE("showing " + std::to_string(showing));
                if (showing == 2)
                    refresh();
                ASSERT_TRUE(queue_drained());
                const std::vector<std::string> shown = listed();
                EXPECT_FALSE(has(shown, "old.bin"));
                for (const char* name : {"ahead.bin", "largest.bin"}) {
                    EXPECT_TRUE(has(shown, name)) << name;
                    EXPECT_EQ("unknown date", date_of(name));
                    EXPECT_EQ(1u, pelmora_lines_with(std::string(name) + ", the backup of ").size())
                        << ::testing::PrintToString(pelmora_lines_with(name));
                }
            }
            EXPECT_EQ(std::vector<std::string>{"ahead.bin, the backup of " + folder +
                                               "/ahead.bin, has a date that cannot be read: it is kept in the "
                                               "Quarantine until you remove it"},
                      pelmora_lines_with("ahead.bin"));

            const std::vector<std::string> all = listed();
            choose(all);
            ASSERT_EQ(all.size(), chosen().size());
            bool clicked = false;
            guint unanswered = 0;
            when([] { return shown_window(is_message_dialog) && !gtk_events_pending(); },
                 [&] {
                     GtkWidget* box = shown_window(is_message_dialog);
                     EXPECT_TRUE(within_work_area(box, "the question"));
                     GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
                     EXPECT_TRUE(within_work_area(yes, "Yes"));
                     EXPECT_TRUE(
                         within_work_area(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO), "No"));
                     const GdkRectangle at = on_screen(yes);
                     clicked = pel::pel_system("xdotool", {"xdotool", "mousemove", std::to_string(at.x + at.width / 2),
                                                           std::to_string(at.y + at.height / 2), "click", "1"}) == 0;
                     // A click that misses fails the test, and does not
                     // hold it: the question is declined once it has waited
                     // long past the click.
                     unanswered = g_timeout_add_seconds(
                         60,
                         [](gpointer id) -> gboolean {
                             *static_cast<guint*>(id) = 0;
                             if (GtkWidget* left = shown_window(is_message_dialog))
                                 gtk_dialog_response(GTK_DIALOG(left), GTK_RESPONSE_NO);
                             return FALSE;
                         },
                         &unanswered);
                 });
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("remove_menuitem")));
            if (unanswered)
                g_source_remove(unanswered);
            EXPECT_TRUE(clicked);
            EXPECT_TRUE(listed().empty()) << ::testing::PrintToString(listed());
        },
        as_user_from_the_start(home)));
}

} // namespace
