// The control panel in the running program, as start-up builds it, driven
// through its tile buttons against the stand-in monitor, the updater
// stand-in, the stand-in daemon and the stand-in agent; each test in a child
// process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_test_support.h"
#include "app_homes.h"
#include "app_child.h"
#include "status_bar.h"
#include "base/do_main_iteraction.h"
#include "base/glade_xml.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "core/control_panel/control_panel.h"
#include "desktop/pel_pictures.h"
#include "core/pel_update.h"
#include "engine_home.h"
#include "log/logger.h"
#include "log/pel_log.h"
#include "pel_program.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "warlin_stand_in.h"
#include "journal/journal.h"

namespace {

using namespace app_test;
using pel::file_result_t;
using pel_test::exit_code;

const char* const main_process_text =
    "Main process for Kavex WarlinGuard file monitor is not running.\nPlease execute service kavex-warlin";

// Not the user's first start: start-up neither starts the monitor nor
// journals its absence, so what the tests see comes from the panel alone.
void mark_started(const pel_test::temp_home_t& home) {
    ::mkdir(home.kavex_dir().c_str(), 0700);
    std::ofstream(home.kavex_dir() + "/.kavex-pel.started");
}

// The homes of app_homes.h, of a user who started the program before (no
// first-start duties get in the way).
struct quiet_home_t : app_test::quiet_home_t {
    quiet_home_t() { mark_started(*this); }
};

struct monitored_home_t : app_test::monitored_home_t {
    explicit monitored_home_t(const std::vector<std::string>& switches) : app_test::monitored_home_t(switches) {
        mark_started(*this);
    }
};

void write_bases_stamp(const pel_test::temp_home_t& home, time_t when) {
    ::mkdir(home.kavex_dir().c_str(), 0700);
    ::mkdir((home.kavex_dir() + "/bases").c_str(), 0700);
    std::ofstream(home.kavex_dir() + "/bases/timestamp") << when << "\n";
}

const time_t day = 24 * 60 * 60;

pel::pel_panel_t* panel() { return pel::pel_main()->panel(); }

std::string button_label(const char* name) {
    const gchar* label = gtk_button_get_label(GTK_BUTTON(widget(name)));
    return label ? label : "";
}
bool sensitive(const char* name) { return gtk_widget_get_sensitive(widget(name)); }
bool shown(const char* name) { return visible(widget(name)); }
std::string text(const char* name) { return gtk_label_get_text(GTK_LABEL(widget(name))); }
std::string markup(const char* name) { return gtk_label_get_label(GTK_LABEL(widget(name))); }
GdkPixbuf* picture(const char* name) { return gtk_image_get_pixbuf(GTK_IMAGE(widget(name))); }

// The bubble as the user sees it: its text, or "" when it is hidden.
std::string bubble(const char* tile) {
    const std::string area = std::string(tile) + "_notify_area";
    const std::string label = std::string(tile) + "_notify_label";
    if (!shown(area.c_str()))
        return "";
    return shown(label.c_str()) ? text(label.c_str()) : "<label hidden>";
}

bool journaled(const std::string& wanted) {
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.text == wanted)
            return true;
    return false;
}

// Journal records reach the list through the main loop in order: once this
// one is there, every earlier one is as well.
void flush_journal() {
    static int n = 0;
    const std::string marker = "flush " + std::to_string(++n);
    pel::journal()->mess(pel::notify::info, "Pelmora", marker);
    ASSERT_TRUE(run_until([&] { return journaled(marker); }));
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

file_result_t unprocessed(const std::string& path, file_result_t::event_src_t source) {
    return file_result_t(path, source, path + " infected with V\n", 1700000000, kavex::ipc::action_status_nothing);
}

// Turns the main loop for at least `seconds` of wall time.
void run_for(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    run_until([&] { return std::chrono::steady_clock::now() >= until; });
}

// ---- the monitor's tile ---------------------------------------------------

struct monitor_case_t {
    const char* name;
    bool monitor;                      // the stand-in runs
    std::vector<std::string> switches; // of the stand-in
    bool click;
    const char* label;
    const char* bubble;
    bool tray_flag;
    const char* journal; // expected after the click, or null
};

void PrintTo(const monitor_case_t& c, std::ostream* os) { *os << c.name; }

class MonitorTile : public ::testing::TestWithParam<monitor_case_t> {};

TEST_P(MonitorTile, FollowsTheMonitorsSockets) {
    const monitor_case_t& c = GetParam();
    std::unique_ptr<monitored_home_t> monitored;
    std::unique_ptr<quiet_home_t> quiet;
    if (c.monitor)
        monitored.reset(new monitored_home_t(c.switches));
    else
        quiet.reset(new quiet_home_t);
    const std::string home = c.monitor ? monitored->path : quiet->path;
    EXPECT_TRUE(app_passes(home, {}, [&] {
        pel::pel_main()->tray_status.warlin_running = !c.tray_flag;
        panel()->update();
        if (c.click) {
            gtk_button_clicked(GTK_BUTTON(widget("button2")));
            panel()->update();
        }
        EXPECT_EQ(c.label, button_label("button2"));
        EXPECT_TRUE(sensitive("button2"));
        EXPECT_EQ(c.bubble, bubble("warlin"));
        EXPECT_EQ(c.tray_flag, pel::pel_main()->tray_status.warlin_running);
        // Outside central protection every right is granted.
        EXPECT_FALSE(shown("warlin_block_area"));
        EXPECT_FALSE(shown("warlin_block_label"));
        flush_journal();
        EXPECT_EQ(c.journal != nullptr, journaled(main_process_text));
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorTile,
    ::testing::Values(monitor_case_t{"OnlyMainProcess", true, {"--main-only"}, false, "Enable", "!", false, nullptr},
                      monitor_case_t{"Running", true, {}, false, "Disable", "", true, nullptr},
                      // Nothing to start: the user learns why, the tile stays.
                      monitor_case_t{"NoMainProcessClicked", false, {}, true, "Enable", "!", false, main_process_text}),
    [](const ::testing::TestParamInfo<monitor_case_t>& info) { return info.param.name; });

// The button while the monitor is restarted, seen from inside the stop.
struct seen_t {
    std::string label = "<not seen>";
    bool sensitive = true;
};

// Clicks "button2" of a tile offering the start; the stop logs the
// monitor's pid at debug level before it sends its signal, and the button is
// read there, in the middle of the attempt.
seen_t click_to_start() {
    seen_t seen;
    pel::logger.level = LOG_DEBUG;
    boost::signals2::scoped_connection hook =
        pel::logger.signal.connect([&](const unsigned long&, const std::string& line) {
            if (line.rfind("cur_pid:", 0) == 0 && seen.label == "<not seen>") {
                seen.label = button_label("button2");
                seen.sensitive = sensitive("button2");
            }
        });
    gtk_button_clicked(GTK_BUTTON(widget("button2")));
    return seen;
}

// The monitor's record shows the SIGINT, then the start for this user.
void expect_restarted(const std::vector<std::string>& lines) {
    std::string record;
    for (const auto& l : lines)
        record += "[" + l + "] ";
    const auto interrupt = std::find(lines.begin(), lines.end(), "interrupt ignored");
    ASSERT_NE(lines.end(), interrupt) << record;
    EXPECT_NE(lines.end(), std::find(interrupt, lines.end(), "main create_task username=" + pel::values::user()))
        << record;
}

TEST(MonitorTile, StartAttemptRestartsTheMonitorAndWaitsBeforeOfferingItAgain) {
    monitored_home_t home({"--main-only", "--ignore-int"});
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        panel()->update();
        ASSERT_EQ("Enable", button_label("button2"));
        ASSERT_EQ("!", bubble("warlin"));
        const seen_t seen = click_to_start();
        EXPECT_EQ("Starting...", seen.label);
        EXPECT_FALSE(seen.sensitive);
        EXPECT_EQ("Enable", button_label("button2"));
        EXPECT_TRUE(sensitive("button2"));

        // Within the grace after the attempt a refresh leaves the button and
        // the bubble as they are.
        const time_t attempt = time(nullptr);
        gtk_button_set_label(GTK_BUTTON(widget("button2")), "probe");
        gtk_widget_hide(widget("warlin_notify_area"));
        panel()->update();
        ASSERT_LE(time(nullptr) - attempt, 9) << "the machine stalled; the grace is no longer tested";
        EXPECT_EQ("probe", button_label("button2"));
        EXPECT_EQ("", bubble("warlin"));

        // More than 10 s after it, with the monitor still stopped, the start
        // is offered again.
        run_for(11);
        panel()->update();
        EXPECT_EQ("Enable", button_label("button2"));
        EXPECT_EQ("!", bubble("warlin"));
        EXPECT_FALSE(pel::pel_main()->tray_status.warlin_running);
    }));
    expect_restarted(home.received());
}

TEST(MonitorTile, RefreshThatSeesTheMonitorRunningShowsItAtOnce) {
    monitored_home_t home({"--main-only", "--ignore-int"});
    const pid_t first_monitor = home.monitor.pid();
    const std::string main_path = home.monitor.main_path, task_path = home.monitor.task_path,
                      pid_path = home.monitor.pid_path;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        panel()->update();
        click_to_start();
        // The click's SIGINT and start request reach the first stand-in's
        // record before it is ended: it serves its connections in turn, so
        // its answer to a later request comes after them. (Ended at once, it
        // may take the SIGTERM first and leave them out.)
        ASSERT_EQ(kavex::ipc::sp_ipc_t::main_only, home.monitor.client(120 * 1000).status());
        // The monitor comes up for this user meanwhile: a stand-in with both
        // sockets in the first one's place.
        ::kill(first_monitor, SIGTERM);
        ASSERT_TRUE(run_until([&] { return !pel_test::exists(main_path); }));
        std::unique_ptr<warlin_test::monitor_t> second(
            new warlin_test::monitor_t({}, [&](const warlin_test::monitor_t& m) {
                const std::string conf = m.dir / "kavex-warlin.conf";
                std::ofstream(conf) << "#version: 3\nMainSocket = local:" << main_path
                                    << "\nSocket = local:" << task_path << "\nPidFile = " << pid_path << "\n";
                return conf;
            }));
        ASSERT_TRUE(second->ready);
        panel()->update();
        EXPECT_EQ("Disable", button_label("button2"));
        EXPECT_TRUE(sensitive("button2"));
        EXPECT_EQ("", bubble("warlin"));
        EXPECT_FALSE(shown("warlin_status_label"));
        EXPECT_TRUE(pel::pel_main()->tray_status.warlin_running);
        // The stand-in is a child of this process, which leaves by _exit.
        second.reset();
    }));
    expect_restarted(home.received());
}

// Central protection with the stop right refused.
TEST(MonitorTile, CentralProtectionWithoutTheStopRightBlocksTheTile) {
    agent_test::agent_site_t site({"--rights", "52=0"});
    monitored_home_t home({});
    const std::string address = site.address();
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "-a", address},
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            panel()->update();
            EXPECT_EQ("Disable", button_label("button2"));
            EXPECT_FALSE(sensitive("button2"));
            EXPECT_TRUE(shown("warlin_block_area"));
            EXPECT_TRUE(shown("warlin_block_label"));
            // A click that gets through anyway asks the agent afresh and is
            // refused.
            gtk_button_clicked(GTK_BUTTON(widget("button2")));
            flush_journal();
            EXPECT_TRUE(journaled("You are not allowed to stop Warlin Guard."));
            EXPECT_EQ("Disable", button_label("button2"));
        },
        [&] {
            pel::set_agent_address_source([address] { return address; });
            pel::agent().update_rights();
        }));
    const std::vector<std::string> lines = home.received();
    EXPECT_FALSE(contains(lines, "interrupt ignored"));
    // Asked at start-up and again by the click.
    EXPECT_LE(2u, agent_test::requests_of(site.record, 0x200F).size());
}

// ---- the updater's tile ---------------------------------------------------

struct bases_case_t {
    const char* name;
    long age_days; // the time stamp this long ago; LONG_MIN: no time stamp
    const char* state;
    const char* bubble;
    bool tray_flag;
};

void PrintTo(const bases_case_t& c, std::ostream* os) { *os << c.name; }

class UpdaterTile : public ::testing::TestWithParam<bases_case_t> {};

TEST_P(UpdaterTile, ShowsTheAgeOfTheBases) {
    const bases_case_t& c = GetParam();
    quiet_home_t home;
    const time_t stamp = c.age_days == LONG_MIN ? 0 : time(nullptr) - c.age_days * day;
    if (stamp != 0)
        write_bases_stamp(home, stamp);
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        pel::pel_main()->tray_status.bases_ok = !c.tray_flag;
        panel()->update();
        const std::string when = stamp != 0 ? pel_utils::get_format_local_time("%Y/%m/%d %k:%M", stamp) : "";
        EXPECT_EQ(std::string(c.state) + " <span>" + when + "</span>", markup("updater_status_label"));
        EXPECT_TRUE(shown("updater_status_label"));
        EXPECT_EQ(c.bubble, bubble("updater"));
        EXPECT_EQ(c.tray_flag, pel::pel_main()->tray_status.bases_ok);
        EXPECT_FALSE(shown("updater_block_area"));
        EXPECT_TRUE(sensitive("button7"));
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterTile,
    ::testing::Values(bases_case_t{"Fresh", 1, "Last update", "", true},
                      bases_case_t{"FiveDays", 5, "Virus databases are out of date", "!", true},
                      bases_case_t{"TwentyDays", 20, "Virus databases are out of date", "!", false},
                      bases_case_t{"NoTimeStamp", LONG_MIN, "Virus databases are out of date", "!", false},
                      bases_case_t{"InTheFuture", -2, "Check system clock. Last update time is in future", "!", true}),
    [](const ::testing::TestParamInfo<bases_case_t>& info) { return info.param.name; });

TEST(UpdaterTile, ButtonStartsAndCancelsTheUpdater) {
    quiet_home_t home;
    write_bases_stamp(home, time(nullptr) - day);
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        pel::pel_update_t* updater = pel::pel_main()->updater();
        std::vector<int> exits;
        boost::signals2::scoped_connection c = updater->sig_exited.connect([&](int s) { exits.push_back(s); });
        // A run that ends by itself.
        setenv("KAVEX_UPDATER_SLEEP", "1", 1);
        gtk_button_clicked(GTK_BUTTON(widget("button7")));
        ASSERT_TRUE(run_until([] { return button_label("button7") == "Cancel"; }));
        EXPECT_TRUE(updater->active());
        ASSERT_TRUE(run_until([&] { return !exits.empty(); }));
        EXPECT_EQ("Update", button_label("button7"));
        EXPECT_EQ(0, exits.back());

        // A run cancelled with the same button.
        setenv("KAVEX_UPDATER_SLEEP", "600", 1);
        gtk_button_clicked(GTK_BUTTON(widget("button7")));
        ASSERT_TRUE(run_until([] { return button_label("button7") == "Cancel"; }));
        gtk_button_clicked(GTK_BUTTON(widget("button7")));
        ASSERT_TRUE(run_until([&] { return exits.size() == 2; }));
        EXPECT_FALSE(updater->active());
        EXPECT_EQ("Update", button_label("button7"));
        EXPECT_NE(0, exits.back());
    }));
}

TEST(UpdaterTile, CentralProtectionBlocksItWhateverTheBases) {
    agent_test::agent_site_t site;
    quiet_home_t home;
    write_bases_stamp(home, time(nullptr) - day);
    const std::string address = site.address();
    EXPECT_TRUE(app_passes(home.path, {"-e", "-a", address}, [] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        panel()->update();
        EXPECT_EQ("", bubble("updater"));
        EXPECT_TRUE(shown("updater_block_area"));
        EXPECT_TRUE(shown("updater_block_label"));
        EXPECT_FALSE(sensitive("button7"));
        // Leaving central protection frees it.
        pel::agent()->set_es_mode(false);
        panel()->update();
        EXPECT_FALSE(shown("updater_block_area"));
        EXPECT_TRUE(sensitive("button7"));
    }));
}

// ---- bubbles, the scanner's tile and the status bar -------------------------

TEST(PanelBubbles, ResultsTileCountsUnprocessedThreatsOnABubbleOfTheirWidth) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        pel::results_t* results = pel::pel_main()->results();
        panel()->update();
        EXPECT_EQ("", bubble("results"));
        for (int i = 0; i < 12; ++i)
            results->add(unprocessed("/h/" + std::to_string(i), file_result_t::src_monitor));
        panel()->update();
        EXPECT_EQ("12", bubble("results"));
        EXPECT_EQ(pel_pictures::notify_area(2), picture("results_notify_area"));
        EXPECT_EQ("<span color=\"white\" size=\"10000\"><b>12</b></span>", markup("results_notify_label"));
        for (int i = 12; i < 123; ++i)
            results->add(unprocessed("/h/" + std::to_string(i), file_result_t::src_monitor));
        panel()->update();
        EXPECT_EQ("123", bubble("results"));
        EXPECT_EQ(pel_pictures::notify_area(3), picture("results_notify_area"));
        EXPECT_NE(picture("results_notify_area"), pel_pictures::notify_area(2));
    }));
}

TEST(PanelBubbles, ScannerTileFollowsTheScanAndItsPageEvenWithoutTheScanRight) {
    // Each answer of the daemon comes late enough for the scan to be seen
    // running and paused.
    engine_test::engine_home_t home({"DelayMs = 30000"});
    mark_started(home);
    agent_test::agent_site_t site({"--rights", "47=0"});
    const std::string dir = home.path + "/to-scan";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::ofstream(dir + "/file") << "content";
    const std::string address = site.address();
    EXPECT_TRUE(app_passes(
        home.path, {"-a", address},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            panel()->update();
            EXPECT_FALSE(shown("scanner_status_label"));
            EXPECT_EQ("", bubble("scanner"));
            EXPECT_TRUE(sensitive("button5"));
            // The scan right the rights job of the agent client hands over.
            pel::pel_scanner->set_es_rights(true);
            pel::pel_scanner->scan({dir}, false, {}, false, 0, 0);
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->is_active(); }));
            panel()->update();
            EXPECT_EQ("Scanner is running", markup("scanner_status_label"));
            EXPECT_TRUE(shown("scanner_status_label"));
            pel::pel_scanner->pause();
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->is_paused(); }));
            for (int i = 0; i < 12; ++i)
                pel::pel_main()->sc_results()->add(unprocessed("/s/" + std::to_string(i), file_result_t::src_scanner));
            panel()->update();
            EXPECT_EQ("Scanner is paused", markup("scanner_status_label"));
            EXPECT_EQ("12", bubble("scanner"));
            EXPECT_EQ(pel_pictures::notify_area(2), picture("scanner_notify_area"));
            // The agent withdraws the scan right: the running scan stays
            // reachable; once it ended the tile is blocked.
            pel::agent()->set_es_mode(true);
            panel()->update();
            EXPECT_TRUE(sensitive("button5"));
            EXPECT_FALSE(shown("scanner_block_area"));
            pel::pel_scanner->stop();
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            panel()->update();
            EXPECT_FALSE(sensitive("button5"));
            EXPECT_TRUE(shown("scanner_block_area"));
            EXPECT_TRUE(shown("scanner_block_label"));
            EXPECT_FALSE(shown("scanner_status_label"));
            // The click still leads to the page.
            gtk_button_clicked(GTK_BUTTON(widget("button5")));
            EXPECT_TRUE(visible(pel::pel_main()->component("Scanner Panel")->get_main_widget()));
            EXPECT_TRUE(active("togglebutton3"));
        },
        [&] {
            pel::set_agent_address_source([address] { return address; });
            pel::agent().update_rights();
        }));
}

TEST(PanelStatusBar, ShowsOneLineAndTheLastTextOnly) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        panel()->set_status_text("first");
        panel()->set_status_text("a\nb");
        EXPECT_EQ("a b", status_bar_text());
        // The earlier text was replaced, not stacked under it.
        panel()->set_status_text("");
        EXPECT_EQ("", status_bar_text());
    }));
}

TEST(PanelTiles, QuarantineAndResultsButtonsOpenTheirPages) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        EXPECT_FALSE(shown("image_eventbox"));
        EXPECT_FALSE(shown("image_togglebutton"));
        gtk_button_clicked(GTK_BUTTON(widget("button6")));
        EXPECT_TRUE(visible(pel::pel_main()->component("Quarantine")->get_main_widget()));
        EXPECT_TRUE(active("togglebutton5"));
        EXPECT_FALSE(shown("control_panel_box"));
        gtk_button_clicked(GTK_BUTTON(widget("button8")));
        EXPECT_TRUE(visible(pel::pel_main()->component("Results")->get_main_widget()));
        EXPECT_FALSE(visible(pel::pel_main()->component("Quarantine")->get_main_widget()));
        EXPECT_TRUE(active("togglebutton6"));
        // While a long operation lets pending events through, the panel is
        // not refreshed.
        gtk_button_set_label(GTK_BUTTON(widget("button2")), "probe");
        pel::do_main_iteraction_t::instance()->set_active(true);
        panel()->update();
        pel::do_main_iteraction_t::instance()->set_active(false);
        EXPECT_EQ("probe", button_label("button2"));
        // Back on the panel, which refreshes on the way.
        pel::pel_main()->switch_on_main();
        EXPECT_TRUE(shown("control_panel_box"));
        EXPECT_EQ("Enable", button_label("button2"));
    }));
}

// ---- the refresh timer ----------------------------------------------------

TEST(PanelTimer, RefreshesOnlyWhileTheMainWindowIsVisible) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        // The window-fit jobs of start-up, due within 4 s of its end, have
        // shown the window for the last time.
        run_for(5);
        pel::pel_main()->show();
        // Shown: the timer refreshes within its period.
        gtk_button_set_label(GTK_BUTTON(widget("button2")), "probe");
        ASSERT_TRUE(run_until([] { return button_label("button2") != "probe"; }));
        EXPECT_EQ("Enable", button_label("button2"));
        // Hidden: a whole period and more passes without a refresh.
        pel::pel_main()->hide();
        gtk_button_set_label(GTK_BUTTON(widget("button2")), "probe");
        run_for(11);
        ASSERT_FALSE(shown("window1"));
        EXPECT_EQ("probe", button_label("button2"));
        // What the command socket and the rights events call still does.
        panel()->update();
        EXPECT_EQ("Enable", button_label("button2"));
    }));
}

} // namespace
