// The scan page and its statistics in the running program, as start-up
// builds them, driven through their widgets; each test in a child process of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/dialog_answer.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/values.h"
#include "base/xml_form.h"
#include "pel_program.h"
#include "quarantine/quarantine.h"
#include "scanner/sc_results.h"
#include "scanner/sc_results_stats.h"
#include "threats/file_result.h"
#include "windows/journal.h"

namespace {

using namespace app_test;
using pel::file_result_t;
using pel_test::exit_code;
using kavex::parser::entry_t;

enum { col_name = 1, col_action = 4 };

struct quiet_home_t : pel_test::temp_home_t {
    quiet_home_t() { write_warlin_conf(path + "/none.main", path + "/none.task", path + "/none.pid"); }
};

GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

std::string label(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(w)); }

GtkTreeModel* model() { return gtk_tree_view_get_model(GTK_TREE_VIEW(page("results_treeview"))); }

// Name and action text of each top-level row.
std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<std::pair<std::string, std::string>> out;
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model(), &it); ok; ok = gtk_tree_model_iter_next(model(), &it)) {
        gchar* name = nullptr;
        gchar* action = nullptr;
        gtk_tree_model_get(model(), &it, col_name, &name, col_action, &action, -1);
        out.emplace_back(name ? name : "", action ? action : "");
        g_free(name);
        g_free(action);
    }
    return out;
}

void select_row(const std::string& path) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(page("results_treeview")));
    const auto shown = rows();
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        if (shown[i].first != path)
            continue;
        GtkTreeIter it;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &it, nullptr, i));
        gtk_tree_selection_select_iter(selection, &it);
        return;
    }
    FAIL() << "no row " << path;
}

void choose(const char* item) { gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(page(item)), TRUE); }

std::vector<entry_t> entries_of(const std::string& path, kavex::parser::entry_type type,
                                kavex::parser::entry_global_type group) {
    return {entry_t(0, path, type, group, "V")};
}

// A statistics panel on a private copy of the page's form, shown in its own
// window, with a scanned count of the test's.
struct private_panel_t {
    private_panel_t(const std::string& file, std::uint64_t scanned)
        : form(pel::values::kavex_bin_dir() + "/doc/kavex-pel/scanner_window2.glade") {
        form.init_form();
        gtk_widget_show_all(form.xml()->get("window1"));
        stats.reset(new pel::sc_results_stats_t(form.xml(), file, [scanned] { return scanned; }));
    }
    GtkWidget* widget(const std::string& name) const { return form.xml()->get(name.c_str()); }
    int width(const std::string& name) const {
        int w = 0;
        gtk_widget_get_size_request(widget(name + "_stripe"), &w, nullptr);
        return w;
    }
    pel::xml_form_t form;
    std::unique_ptr<pel::sc_results_stats_t> stats;
};

TEST(ScanPage, StatisticsStripesWorkInPairs) {
    quiet_home_t home;
    const int status = run_app(home.path, {}, [&] {
        using namespace kavex::parser;
        private_panel_t panel(home.path + "/private_stats", 1000);
        pel::sc_results_stats_t& stats = *panel.stats;
        for (int i = 0; i < 3; ++i)
            stats.add("/h/e" + std::to_string(i), entries_of("/h/e", entry_read_error, global_error));
        for (int i = 0; i < 2; ++i)
            stats.add("/h/s" + std::to_string(i), entries_of("/h/s", entry_probably_infected, global_threat));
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
        run_until([&] {
            for (const auto& e : expected)
                if (panel.width(e.first) != e.second)
                    return false;
            return true;
        });
        for (const auto& e : expected)
            EXPECT_EQ(e.second, panel.width(e.first)) << e.first;
        EXPECT_TRUE(stats.threats_found());
        stats.clear();
        EXPECT_FALSE(stats.threats_found());
        stats.add("/h/i", entries_of("/h/i", entry_infected, global_threat));
        EXPECT_TRUE(stats.threats_found());
        stats.store();

        // Read back as it was stored.
        private_panel_t again(home.path + "/private_stats", 0);
        again.stats->update_view();
        EXPECT_TRUE(again.stats->threats_found());
        EXPECT_EQ("1", label(again.widget("infected_label")));
    });
    EXPECT_EQ(body_passed, exit_code(status));
}

TEST(ScanPage, ADamagedStatisticsFileIsLoggedAndIgnored) {
    quiet_home_t home;
    const int status = run_app(home.path, {}, [&] {
        const std::string file = home.path + "/damaged_stats";
        std::ofstream(file) << "22 serialization::archive 18 0 0 7 garbage";
        private_panel_t panel(file, 0);
        EXPECT_FALSE(panel.stats->threats_found());
        EXPECT_EQ("0", label(panel.widget("threats_label")));
    });
    EXPECT_EQ(body_passed, exit_code(status));
}

TEST(ScanPage, NeutralisedRecordsAndTheButtonsMenu) {
    quiet_home_t home;
    const std::string dir = home.path + "/found";
    ::mkdir(dir.c_str(), 0755);
    const std::string virus = dir + "/virus.bin";
    std::ofstream(virus) << "virus";
    const int status = run_app(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        EXPECT_EQ("00:00:00", label(page("timer_label")));
        sc->add(file_result_t(virus, file_result_t::src_scanner, virus + " infected with V\n", 1,
                              kavex::ipc::action_status_nothing));
        sc->add(file_result_t("/h/err", file_result_t::src_scanner, "/h/err - read error!\n", 1,
                              kavex::ipc::action_status_nothing));
        EXPECT_EQ(1, sc->number_of_notifies());

        // Cure is offered only for curable rows; another action always.
        choose("menuitem_cure");
        select_row("/h/err");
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
        g_signal_emit_by_name(page("neutralize_button"), "clicked");
        EXPECT_FALSE(pel_test::exists(virus));
        const auto shown = rows();
        ASSERT_EQ(2u, shown.size());
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), std::make_pair(virus, std::string("moved"))) != shown.end());
        EXPECT_EQ(0, sc->number_of_notifies());

        // The end of a scan with threats counted.
        sc->scanner_finished();
        EXPECT_NE(std::string::npos, label(page("results_status_label")).find("Scanning finished"));
        EXPECT_NE(std::string::npos, label(page("results_status_label")).find("Threats have been detected."));
        EXPECT_TRUE(run_until([] {
            for (const auto& m : pel::journal()->get_messages())
                if (m.text == "Scanning finished" && m.type == pel::notify::scanning_finished &&
                    m.component == "Scanner")
                    return true;
            return false;
        }));
        sc->scanner_terminated();
        EXPECT_NE(std::string::npos, label(page("results_status_label")).find("Scanning terminated."));
    });
    EXPECT_EQ(body_passed, exit_code(status));
    pel::quarantine_t store(home.kavex_dir() + "/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    ASSERT_EQ(1u, store.get_file_list().size());
    EXPECT_EQ(virus, store.get_file_list()[0]->status.original_name);
}

TEST(ScanPage, AListWithoutUnprocessedThreatsIsNotKept) {
    quiet_home_t home;
    int status = run_app(home.path, {}, [&] {
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        sc->add(file_result_t("/h/a", file_result_t::src_scanner, "/h/a infected with V\n", 1,
                              kavex::ipc::action_status_nothing));
        sc->store();
    });
    ASSERT_EQ(body_passed, exit_code(status));
    status = run_app(home.path, {}, [&] {
        EXPECT_EQ(1u, rows().size()) << "an unprocessed threat keeps the list";
        pel::pel_main()->sc_results()->add(
            file_result_t("/h/a", file_result_t::src_scanner, "", 2, kavex::ipc::action_status_removed));
        pel::pel_main()->sc_results()->store();
    });
    ASSERT_EQ(body_passed, exit_code(status));
    status = run_app(home.path, {}, [&] { EXPECT_TRUE(rows().empty()); });
    EXPECT_EQ(body_passed, exit_code(status));
}

bool journaled(pel::notify::notify_type type, const std::string& component, const std::string& text) {
    return run_until([&] {
        for (const auto& m : pel::journal()->get_messages())
            if (m.type == type && m.component == component && m.text == text)
                return true;
        return false;
    });
}

TEST(ScanPage, ACancelledFolderChoiceCopiesNothing) {
    quiet_home_t home;
    const std::string virus = home.path + "/virus.bin";
    std::ofstream(virus) << "virus";
    const int status = run_app(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        sc->add(file_result_t(virus, file_result_t::src_scanner, virus + " infected with V\n", 1,
                              kavex::ipc::action_status_nothing));
        select_row(virus);
        dialog_answer_t cancel([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_move")));
        EXPECT_TRUE(cancel.answered());
        EXPECT_TRUE(journaled(pel::notify::errors, "Scanner", "Bad directory selected"));
        EXPECT_TRUE(pel_test::exists(virus));
        EXPECT_EQ(0, gtk_tree_selection_count_selected_rows(
                         gtk_tree_view_get_selection(GTK_TREE_VIEW(page("results_treeview")))));
    });
    EXPECT_EQ(body_passed, exit_code(status));
}

TEST(ScanPage, NewScanAsksBeforeDiscardingUnprocessedThreats) {
    quiet_home_t home;
    const int status = run_app(home.path, {}, [&] {
        pel::pel_main()->switch_component("Scanner Panel");
        pel::sc_results_t* sc = pel::pel_main()->sc_results();
        sc->add(file_result_t("/h/a", file_result_t::src_scanner, "/h/a infected with V\n", 1,
                              kavex::ipc::action_status_nothing));
        {
            dialog_answer_t no([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_TRUE(no.answered());
        }
        EXPECT_EQ(1u, rows().size());
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(page("new_scanning_button")));
        {
            dialog_answer_t yes([](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); });
            gtk_button_clicked(GTK_BUTTON(page("new_scanning_button")));
            EXPECT_TRUE(yes.answered());
        }
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(0, sc->number_of_notifies());
        EXPECT_EQ("00:00:00", label(page("timer_label")));
        EXPECT_EQ("0", label(page("threats_label")));
    });
    EXPECT_EQ(body_passed, exit_code(status));
}

TEST(ScanPage, SigtermWritesTheListAndItsStatistics) {
    quiet_home_t home;
    pel_test::pel_program_t program(home, {"-d", "info"});
    ASSERT_TRUE(program.wait_for("Kavex for Linux 6.0.2.3  started")) << program.output();
    program.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(program.wait_exit())) << program.output();
    for (const char* file : {"/.results", "/.sc_results", "/.sc_results_stats", "/.journal"})
        EXPECT_TRUE(pel_test::exists(home.kavex_dir() + file)) << file;
}

} // namespace
