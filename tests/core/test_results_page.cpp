// The Results page in the running program, as start-up builds it, driven
// through its widgets; each test in a child process of its own (see
// app_child.h), against the stand-in monitor and agent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_homes.h"
#include "agent/agent.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/values.h"
#include "base/xml_form.h"
#include "desktop/pel_pictures.h"
#include "monitor/warlin_api.h"
#include "kavex_test_paths.h"
#include "log_capture.h"
#include "pel_program.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "threats/results_stats.h"
#include "warlin_stand_in.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel::file_result_t;
using kavex_test::run_until_idle;
using pel_test::exit_code;

// Columns of the page's store that rows() reads. The name column holds the path a result was added
// with, so names() yields paths such as "/h/m".
enum { col_source_icon = 0, col_name = 1, col_action = 4 };

// A home whose monitor is the stand-in, answering "stats" with `stats`.
// agent_at points the user's settings at a stand-in agent.
struct stats_home_t : app_test::monitored_home_t {
    // The monitor answers "stats" with this comma-separated list of pairs, such as "0=7,1=2". Each
    // test reads back from the page what the list should produce.
    explicit stats_home_t(const std::string& stats) : monitored_home_t({"--stats", stats}) {}
    void agent_at(const std::string& address) const {
        // Writes the whole settings file, replacing any earlier one, so only AgentAddress is set.
        // Call it before app_passes starts the program, or the program will not read it.
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nAgentAddress = " << address << "\n";
    }
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Looks each widget up again by name on the Results component, so every call sees the page as it
// is now.
GtkWidget* page(const char* name) { return pel::pel_main()->component("Results")->get_widget(name); }

GtkTreeModel* model() { return gtk_tree_view_get_model(GTK_TREE_VIEW(page("results_treeview"))); }

std::string label(const char* name) { return gtk_label_get_text(GTK_LABEL(page(name))); }

file_result_t record(const std::string& path, const std::string& report, file_result_t::event_src_t source,
                     kavex::ipc::action_status_t status) {
    return file_result_t(path, source, report, 1700000000, status);
}

struct row_t {
    std::string name, action;
    GdkPixbuf* source_icon;
};

// Reads every row in the store's order. The icon reference from gtk_tree_model_get is dropped at
// once. The pointer is kept only to compare it with the pel_pictures icons by identity, and the
// store still holds its own reference.
std::vector<row_t> rows() {
    std::vector<row_t> out;
    kavex_test::each_row(model(), [&](GtkTreeIter* row) {
        GdkPixbuf* icon = nullptr;
        gtk_tree_model_get(model(), row, col_source_icon, &icon, -1);
        if (icon)
            g_object_unref(icon);
        out.push_back(row_t{kavex_test::cell_text(model(), row, col_name),
                            kavex_test::cell_text(model(), row, col_action), icon});
    });
    return out;
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const row_t& r : rows())
        out.push_back(r.name);
    return out;
}

// Redraws the page's numbers at once (a scanner increment of nothing does).
void redraw_now() { pel::pel_main()->results()->increment_scanner_scanned(0); }

std::string kavex_file(const std::string& name) { return pel::values::kavex_dir() + "/" + name; }

// A second statistics panel on a private copy of the page's form, shown in
// its own window, for what the page's own panel keeps to itself.
struct private_panel_t {
    // The form is initialised and its window shown before results_stats_t is built on the form's
    // xml. The stats object reads the page's widgets, so this order matters.
    explicit private_panel_t(const std::string& file)
        : form(pel::values::kavex_bin_dir() + "/doc/kavex-pel/results_window.glade") {
        form.init_form();
        gtk_widget_show_all(form.xml()->get("window1"));
        // The stats object writes to `file`, not to the page's own .results_stats.
        stats.reset(new pel::results_stats_t(form.xml(), file, *pel::pel_main()->warlin_api()));
    }
    GtkWidget* widget(const std::string& name) const { return form.xml()->get(name.c_str()); }
    std::string label(const std::string& name) const { return gtk_label_get_text(GTK_LABEL(widget(name))); }

    // Waits until every named stripe was drawn at its width (full size x
    // length + 12); false, with what was drawn, when one never is.
    ::testing::AssertionResult widths(const std::vector<std::pair<std::string, int>>& expected) const {
        // Polls until every stripe has its expected width at the same moment, or run_until gives
        // up.
        const bool ok = run_until([&] {
            for (const auto& e : expected) {
                int w = 0;
                gtk_widget_get_size_request(widget(e.first + "_stripe"), &w, nullptr);
                if (w != e.second)
                    return false;
            }
            return true;
        });
        if (ok)
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        // Reads the widths again, after the wait, to report what each stripe ended at.
        for (const auto& e : expected) {
            int w = 0;
            gtk_widget_get_size_request(widget(e.first + "_stripe"), &w, nullptr);
            failure << e.first << " " << w << " (expected " << e.second << ") ";
        }
        return failure;
    }

    // Declared before stats, so stats is destroyed first and never outlives the widgets it draws
    // on.
    pel::xml_form_t form;
    std::unique_ptr<pel::results_stats_t> stats;
};

std::vector<kavex::parser::entry_t> entries_of(const std::string& path, kavex::parser::entry_type type,
                                               kavex::parser::entry_global_type group) {
    // A one-element entry list for `path` with the given type and group. Each stats.add below
    // passes one such list.
    return {kavex::parser::entry_t(0, path, type, group, "V")};
}

// Two runs of the program in the same home. The first builds and stores the list; the second reads
// it back from disk and clears it.
TEST(ResultsPage, RowsCountsAndFilesOutliveTheProgramAndClearEmptiesThem) {
    quiet_home_t home;
    ASSERT_TRUE(app_passes(home.path, {}, [] {
        pel::pel_main()->switch_component("Results");
        pel::results_t* results = pel::pel_main()->results();
        results->add(
            record("/h/m", "/h/m infected with V\n", file_result_t::src_monitor, kavex::ipc::action_status_ignored));
        results->add(
            record("/h/s", "/h/s infected with V\n", file_result_t::src_scanner, kavex::ipc::action_status_nothing));
        results->add(record("/h/s", "/h/s infected with V\n/h/s - cured!\n", file_result_t::src_scanner,
                            kavex::ipc::action_status_cured));
        results->add(
            record("/h/r", "/h/r infected with W\n", file_result_t::src_monitor, kavex::ipc::action_status_removed));
        // Four adds but three rows: the second result for "/h/s" replaces the first, which keeps
        // its place between "/h/m" and "/h/r".
        EXPECT_EQ((std::vector<std::string>{"/h/m", "/h/s", "/h/r"}), names());
        EXPECT_EQ("cured", rows()[1].action);
        // The source icon follows the result's source: the monitor's for "/h/m", the scanner's for
        // "/h/s".
        EXPECT_EQ(pel_pictures::warlin_icon(), rows()[0].source_icon);
        EXPECT_EQ(pel_pictures::scanner_icon(), rows()[1].source_icon);
        // Two monitor results, each counted once; the scanner's cure follows
        // its detection without counting it again.
        redraw_now();
        EXPECT_EQ("2", label("scanned_warlin_label"));
        EXPECT_EQ("3", label("threats_label"));
        EXPECT_EQ("3", label("infected_label"));
        EXPECT_EQ("2", label("cured_label"));
        // Each was dealt with.
        EXPECT_EQ(0, results->number_of_notifies());
        // Writes .results and .results_stats now, so the next run can check they exist.
        results->store();
    }));
    ASSERT_TRUE(pel_test::exists(home.kavex_dir() + "/.results"));
    ASSERT_TRUE(pel_test::exists(home.kavex_dir() + "/.results_stats"));
    // A file that only the clear should remove. The next run checks that it is gone even though no
    // monitor is running.
    std::ofstream(home.kavex_dir() + "/.warlin_stats") << "monitor's own";

    EXPECT_TRUE(app_passes(home.path, {}, [] {
        pel::pel_main()->switch_component("Results");
        // Read back with source 0: the scanner's icon.
        EXPECT_EQ((std::vector<std::string>{"/h/m", "/h/s", "/h/r"}), names());
        for (const row_t& r : rows())
            EXPECT_EQ(pel_pictures::scanner_icon(), r.source_icon) << r.name;
        redraw_now();
        EXPECT_EQ("2", label("scanned_warlin_label"));
        EXPECT_EQ("3", label("threats_label"));
        EXPECT_EQ("2", label("cured_label"));

        // After the clear, the rows, the list on disk, the monitor's stats file, every count and
        // every pending notification all read empty or zero.
        gtk_button_clicked(GTK_BUTTON(page("clear_button")));
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(std::string::npos, pel_test::read_file(kavex_file(".results")).find("/h/m"));
        EXPECT_FALSE(pel_test::exists(kavex_file(".warlin_stats"))) << "the monitor does not run";
        for (const char* l : {"scanned_scanner_label", "scanned_warlin_label", "scanned_total_label", "infected_label",
                              "malicious_label", "suspicious_label", "threats_label", "cured_label"})
            EXPECT_EQ("0", label(l)) << l;
        EXPECT_EQ(0, pel::pel_main()->results()->number_of_notifies());

        // Every path is new again after the clear, and keeps one row.
        pel::results_t* results = pel::pel_main()->results();
        // The detection and then the cure of one path give one row whose action is "cured". This
        // is the same merge as before the clear.
        results->add(
            record("/h/s", "/h/s infected with V\n", file_result_t::src_scanner, kavex::ipc::action_status_nothing));
        results->add(record("/h/s", "/h/s infected with V\n/h/s - cured!\n", file_result_t::src_scanner,
                            kavex::ipc::action_status_cured));
        ASSERT_EQ(std::vector<std::string>{"/h/s"}, names());
        EXPECT_EQ("cured", rows()[0].action);
    }));
}

// The scanner's results that come in one turn of the program (a slice of a
// scan's hand-over) are counted one by one and drawn once, after the last.
TEST(ResultsPage, TheScannersResultsOfOneTurnAreDrawnOnceAfterTheLast) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        std::vector<std::string> drawn;
        // Records each new text of the infected label, so the test can tell how many redraws
        // happened and what each one showed.
        g_signal_connect(
            page("infected_label"), "notify::label", G_CALLBACK(+[](GObject* label, GParamSpec*, gpointer texts) {
                static_cast<std::vector<std::string>*>(texts)->push_back(gtk_label_get_text(GTK_LABEL(label)));
            }),
            &drawn);
        const int slice = 5;
        for (int i = 0; i < slice; ++i) {
            const std::string path = "/h/s" + std::to_string(i);
            pel::pel_main()->results()->add(record(path, path + " infected with V\n", file_result_t::src_scanner,
                                                   kavex::ipc::action_status_nothing));
        }
        // No draw may happen while add() is being called; drawing waits for the main loop.
        EXPECT_EQ(0u, drawn.size()) << "drawn while the results were coming";
        // Lets the deferred draw run.
        ASSERT_TRUE(run_until_idle());
        ASSERT_FALSE(drawn.empty());
        // Nothing but the numbers of the whole slice was ever shown.
        for (const std::string& text : drawn)
            EXPECT_EQ(std::to_string(slice), text);
        EXPECT_EQ(std::to_string(slice), label("threats_label"));
    }));
}

TEST(ResultsPage, ADamagedListGivesTheRowsBeforeTheDamage) {
    quiet_home_t home;
    ::mkdir(home.kavex_dir().c_str(), 0700);
    // The second record's source is out of range.
    std::ofstream(home.kavex_dir() + "/.results")
        << "22 serialization::archive 18 0 0 0 0 4 /h/a 1 21 /h/a infected with V\n 10 0 4 /h/b 7 2 r2 20 5";
    // The first record is read, and the list stops at the damaged one without failing the run.
    EXPECT_TRUE(app_passes(home.path, {}, [&] { EXPECT_EQ(std::vector<std::string>{"/h/a"}, names()); }));
}

TEST(ResultsPage, FollowsTheMonitorsCountAndClearsIt) {
    // The monitor reports 7 scanned, so the monitor count and the total both show 7. The scanner
    // has scanned nothing.
    stats_home_t home("0=7,1=2");
    ASSERT_TRUE(home.monitor.ready);
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        pel::pel_main()->switch_component("Results");
        // The page asks the monitor when it is shown, or at its next refresh.
        EXPECT_TRUE(run_until([] { return label("scanned_warlin_label") == "7"; }));
        EXPECT_EQ("7", label("scanned_total_label"));
        gtk_button_clicked(GTK_BUTTON(page("clear_button")));
        // The clear zeroes the label at once and sends "task clear_stats" to the monitor. That
        // request is checked after the program has exited.
        EXPECT_EQ("0", label("scanned_warlin_label"));
    }));
    EXPECT_TRUE(contains(home.received(), "task clear_stats"));
}

TEST(ResultsPage, StripesFollowTheCountsInTheirGroups) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // A private panel, so the page's own stats and the redraw timing of the page do not affect
        // the stripe widths.
        private_panel_t panel(home.path + "/private_stats");
        pel::results_stats_t& stats = *panel.stats;
        using namespace kavex::parser;
        stats.add("/h/x", entries_of("/h/x", entry_infected, global_threat), false);
        // The clear after an add checks that clear() resets the stripes, not just that they start
        // at zero.
        stats.clear();
        // All zero: every stripe has full size 0.
        EXPECT_TRUE(panel.widths({{"scanned_scanner", 12},
                                  {"scanned_warlin", 12},
                                  {"scanned_total", 12},
                                  {"infected", 12},
                                  {"malicious", 12},
                                  {"suspicious", 12},
                                  {"threats", 12},
                                  {"cured", 12}}));

        for (int i = 0; i < 10; ++i)
            stats.add("/h/i" + std::to_string(i), entries_of("/h/i", entry_infected, global_threat), false);
        for (int i = 0; i < 5; ++i)
            stats.add("/h/j" + std::to_string(i), entries_of("/h/j", entry_joke, global_threat), false);
        // Full size 10; lengths 1, 0.5 and 0.
        EXPECT_TRUE(panel.widths({{"infected", 22}, {"malicious", 17}, {"suspicious", 12}}));
        EXPECT_EQ("10", panel.label("infected_label"));
        EXPECT_EQ("5", panel.label("malicious_label"));

        stats.clear();
        for (int i = 0; i < 200; ++i) {
            const std::string path = "/h/t" + std::to_string(i);
            stats.add(path, entries_of(path, entry_infected, global_threat), false);
            if (i % 2 == 0)
                stats.set_neutralized(path, entry_cured);
        }
        // The scanned group scales to its largest number, 30. Scanner and total get 30*1+12 = 42,
        // and the monitor, at 0, gets 12.
        stats.increment_scanner_scanned(30);
        // The pair's full size stops at 50: threats full, cured half; the
        // scanned group to the scale of its largest number.
        EXPECT_TRUE(panel.widths(
            {{"threats", 62}, {"cured", 37}, {"scanned_scanner", 42}, {"scanned_warlin", 12}, {"scanned_total", 42}}));
        EXPECT_EQ("200", panel.label("threats_label"));
        EXPECT_EQ("100", panel.label("cured_label"));
        EXPECT_EQ("30", panel.label("scanned_total_label"));
    }));
}

TEST(ResultsPage, RefreshingUpdatesRedrawAtMostOnceASecond) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        private_panel_t panel(home.path + "/private_stats");
        pel::results_stats_t& stats = *panel.stats;
        using namespace kavex::parser;
        // Marking a path neutralised changes a count without a redraw, so
        // the label tells which update drew.
        const int paths = 50;
        for (int i = 0; i < paths; ++i) {
            const std::string path = "/h/t" + std::to_string(i);
            stats.add(path, entries_of(path, entry_infected, global_threat), false);
        }
        int next = 0;
        auto neutralize_one = [&] { stats.set_neutralized("/h/t" + std::to_string(next++), entry_cured); };
        // Both updates must fall into one second of the clock; on a loaded
        // machine that may take another try.
        bool same_second = false;
        int drawn = 0;
        // Each try needs two unused paths. With 50 paths, that allows up to 25 tries.
        while (!same_second && next + 2 <= paths) {
            const time_t start = time(nullptr);
            // Waits for the clock to tick into a new second, giving both updates the most time to
            // land in the same second.
            run_until([&] { return time(nullptr) != start; });
            const time_t second = time(nullptr);
            neutralize_one();
            stats.update_view(true);
            // The cured count that the first update draws. The second update, in the same second,
            // must leave it unchanged.
            drawn = next;
            neutralize_one();
            stats.update_view(true);
            same_second = time(nullptr) == second;
        }
        ASSERT_TRUE(same_second);
        EXPECT_EQ(std::to_string(drawn), panel.label("cured_label")) << "the second update did not draw";
        // Held back, not lost: the count shows once the second has passed.
        EXPECT_TRUE(run_until([&] { return panel.label("cured_label") == std::to_string(next); }))
            << panel.label("cured_label");
        // A scanner count is drawn at once.
        neutralize_one();
        // A scanner increment redraws at once, so the cured label catches up with `next` right
        // away.
        stats.increment_scanner_scanned(1);
        EXPECT_EQ(std::to_string(next), panel.label("cured_label"));
        EXPECT_EQ("1", panel.label("scanned_scanner_label"));
        neutralize_one();
        stats.increment_scanner_scanned(1);
        EXPECT_EQ(std::to_string(next), panel.label("cured_label"));
        EXPECT_EQ("2", panel.label("scanned_scanner_label"));

        // Outside central protection nothing is sent.
        kavex_test::log_capture log(7);
        stats.send_global_stats();
        EXPECT_TRUE(log.has(7, "is not ES mode, ignoring"));
    }));
}

// The fields of one global statistics message as (type, count) pairs.
std::vector<std::pair<unsigned, unsigned>> pairs_of(const agent_test::request_t& r) {
    // The wire format is a u32 count followed by that many (type, count) u32 pairs.
    agent_test::wire_t w = r.fields();
    std::vector<std::pair<unsigned, unsigned>> out;
    const unsigned n = w.u32();
    for (unsigned i = 0; i < n; ++i) {
        const unsigned type = w.u32();
        out.emplace_back(type, w.u32());
    }
    return out;
}

unsigned count_of(const std::vector<std::pair<unsigned, unsigned>>& pairs, unsigned type) {
    for (const auto& p : pairs)
        if (p.first == type)
            return p.second;
    // Returns the largest u32 when the type is absent, so a missing type fails any comparison with
    // the small counts the tests expect.
    return 0xffffffffu;
}

// The connection the agent client uses for the monitor's identity.
int warlin_connection(const agent_test::agent_site_t& site) {
    // Announces the monitor's identity and takes the connection of the last request recorded under
    // 0x2012 as the one the client used for it.
    pel::agent()->i_am(pel_agent::warlin_app_id(), "u", "");
    return agent_test::requests_of(site.record, 0x2012).back().conn;
}

TEST(ResultsPage, CentralProtectionReportsFindingsAndTheGrowthOfTheCounters) {
    // The monitor reports 10 scanned, 4 infected and, under key 3, 2. The checks below expect that
    // 2 as cured, type 4.
    stats_home_t home("0=10,1=4,3=2");
    ASSERT_TRUE(home.monitor.ready);
    agent_test::agent_site_t site;
    home.agent_at(site.address());
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::agent()->set_es_mode(true);
        const int warlin_conn = warlin_connection(site);
        // A monitor result that was removed: counted once, marked, reported.
        pel::pel_main()->results()->add(record("/h/r", "/h/r infected with EICAR-Test-File\n",
                                               file_result_t::src_monitor, kavex::ipc::action_status_removed));
        // Adding the removed monitor result causes exactly one request under 0x2013 on the
        // monitor's connection.
        const std::vector<agent_test::request_t> found = agent_test::requests_of(site.record, 0x2013);
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(warlin_conn, found[0].conn);

        private_panel_t panel(home.path + "/private_stats");
        pel::results_stats_t& stats = *panel.stats;
        kavex_test::log_capture log(7);
        stats.send_global_stats();
        std::vector<agent_test::request_t> sent = agent_test::requests_of(site.record, 0x2005);
        // One send gives two messages: the monitor's counters on its own connection, then the
        // scanner's on another connection.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(warlin_conn, sent[0].conn);
        const auto warlin = pairs_of(sent[0]);
        EXPECT_EQ(10u, count_of(warlin, 0)) << "scanned";
        EXPECT_EQ(4u, count_of(warlin, 1)) << "infected";
        EXPECT_EQ(2u, count_of(warlin, 4)) << "cured";
        EXPECT_EQ(0u, count_of(warlin, 33)) << "scan time";
        EXPECT_NE(warlin_conn, sent[1].conn);
        EXPECT_EQ(1u, count_of(pairs_of(sent[1]), 33)) << "no scan yet: scan time 1";
        EXPECT_EQ(0u, count_of(pairs_of(sent[1]), 0));
        EXPECT_TRUE(log.has(7,
                            "global stats name:warlin, cured:2, errors:0, scanned:10, infected:4, malicious:0, "
                            "suspicious:0, moved:0, deleted:0"));

        // Nothing new: nothing sent.
        stats.send_global_stats();
        EXPECT_EQ(2u, agent_test::requests_of(site.record, 0x2005).size());
        // The monitor's counters fell below what was sent: no wrapped number.
        pel::pel_main()->warlin_api()->clear_stats();
        stats.send_global_stats();
        EXPECT_EQ(2u, agent_test::requests_of(site.record, 0x2005).size());

        stats.increment_scanner_scanned(5);
        stats.add_scan_time(2);
        // A size of 2^32+7 comes back as 7 under type 17 and 1 under type 44. These are its low
        // and high 32-bit halves.
        stats.add_scan_size((std::uint64_t(1) << 32) + 7);
        stats.send_global_stats();
        sent = agent_test::requests_of(site.record, 0x2005);
        // Only the scanner's part grew, so only one more message is sent.
        ASSERT_EQ(3u, sent.size());
        const auto scanner = pairs_of(sent[2]);
        EXPECT_EQ(5u, count_of(scanner, 0));
        EXPECT_EQ(1999u, count_of(scanner, 33));
        EXPECT_EQ(7u, count_of(scanner, 17));
        EXPECT_EQ(1u, count_of(scanner, 44));
    }));
}

TEST(ResultsPage, GrowthTheAgentRefusedIsSentAgainAndTheScannerPartStillRuns) {
    stats_home_t home("0=10");
    ASSERT_TRUE(home.monitor.ready);
    // An agent that refuses the statistics. Each refused message is sent again, unchanged, on the
    // next call.
    agent_test::agent_site_t site({"--stat-code", "0"});
    home.agent_at(site.address());
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::agent()->set_es_mode(true);
        const int warlin_conn = warlin_connection(site);
        private_panel_t panel(home.path + "/private_stats");
        panel.stats->send_global_stats();
        panel.stats->send_global_stats();
        const std::vector<agent_test::request_t> sent = agent_test::requests_of(site.record, 0x2005);
        // Two calls, each sending the monitor's message and then the scanner's. The bodies repeat,
        // so the refused growth was not counted as sent.
        ASSERT_EQ(4u, sent.size());
        EXPECT_EQ(warlin_conn, sent[0].conn);
        EXPECT_EQ(warlin_conn, sent[2].conn);
        EXPECT_EQ(sent[0].body, sent[2].body);
        EXPECT_EQ(10u, count_of(pairs_of(sent[2]), 0));
        EXPECT_NE(warlin_conn, sent[1].conn);
        EXPECT_EQ(sent[1].body, sent[3].body);
        EXPECT_EQ(1u, count_of(pairs_of(sent[3]), 33));
    }));
}

// The line start-up logs once the pages exist; a signal after it finds the
// job queue.
const char* const started_line = "Kavex for Linux 6.0.2.3  started";

// Runs the staged program until a SIGTERM ends it; its exit status.
int run_until_sigterm(const pel_test::temp_home_t& home) {
    // Runs at the info level so that started_line is logged. The signal is sent only after that
    // line appears.
    pel_test::pel_program_t program(home, {"-d", "info"});
    if (!program.wait_for(started_line)) {
        ADD_FAILURE() << program.output();
        // -1 is never a signal number, so the caller's EXPECT_EQ against SIGTERM fails as well.
        return -1;
    }
    program.signal(SIGTERM);
    // The tests expect SIGTERM back, the signal that ended the program.
    return exit_code(program.wait_exit());
}

// If stat fails, the zeroed struct is returned, so a missing file reads as time zero.
struct timespec mtime(const std::string& path) {
    struct stat st = {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// True when a is at or before b, comparing seconds first and then nanoseconds.
bool not_later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

TEST(ResultsPage, SigtermStoresTheResultsBeforeTheJournal) {
    quiet_home_t home;
    const std::string dir = home.kavex_dir();
    ::mkdir(dir.c_str(), 0700);
    // A one-record list the program must read at start and write again at exit.
    std::ofstream(dir + "/.results") << "22 serialization::archive 18 0 0 0 0 4 /h/x 1 21 /h/x infected with V\n 10 0";
    // An hour old, so that the write at the exit shows.
    const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, (dir + "/.results").c_str(), old, 0);
    // The exit path must write the list, then the stats, then the journal. The timestamp checks
    // below depend on that order.
    EXPECT_EQ(SIGTERM, run_until_sigterm(home));
    ASSERT_TRUE(pel_test::exists(dir + "/.results_stats"));
    ASSERT_TRUE(pel_test::exists(dir + "/.journal"));
    EXPECT_NE(std::string::npos, pel_test::read_file(dir + "/.results").find("/h/x"));
    // Checks that .results was rewritten at exit, not left with the hour-old time.
    EXPECT_FALSE(not_later(mtime(dir + "/.results"), old[0]));
    EXPECT_TRUE(not_later(mtime(dir + "/.results"), mtime(dir + "/.results_stats")));
    EXPECT_TRUE(not_later(mtime(dir + "/.results_stats"), mtime(dir + "/.journal")));
}

TEST(ResultsPage, AListThatCannotBeWrittenCostsNotTheJournal) {
    quiet_home_t home;
    ::mkdir(home.kavex_dir().c_str(), 0700);
    ::mkdir((home.kavex_dir() + "/.results").c_str(), 0700);
    EXPECT_EQ(SIGTERM, run_until_sigterm(home));
    EXPECT_TRUE(pel_test::exists(home.kavex_dir() + "/.results_stats"));
    EXPECT_TRUE(pel_test::exists(home.kavex_dir() + "/.journal"));
}

} // namespace
