// The tray menu's items and the updater's feedback in the running program,
// driven through the main form's widgets; each test in a child process of its
// own (see app_child.h). The icon and the clicks on it are tested with a real
// tray host in tests/desktop/tray.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app_homes.h"
#include "agent/agent.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "base/glade_xml.h"
#include "base/pel_system.h"
#include "base/values.h"
#include "desktop/pel_pictures.h"
#include "core/pel_update.h"
#include "core/tray_menu.h"
#include "pel_program.h"
#include "warlin_stand_in.h"
#include "journal/journal.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

const long day = 24 * 60 * 60;

// Fresh bases before start-up, so that start-up runs no update of its own.
void fresh_bases() {
    mkdir((std::string(getenv("HOME")) + "/.kavex").c_str(), 0700);
    write_bases_stamp(0);
}

std::string label_of(const char* item) { return gtk_menu_item_get_label(GTK_MENU_ITEM(widget(item))); }

std::string status_text() {
    GtkWidget* area = gtk_statusbar_get_message_area(GTK_STATUSBAR(widget("status_bar")));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    const std::string text = children ? gtk_label_get_text(GTK_LABEL(children->data)) : "";
    g_list_free(children);
    return text;
}

void set_status_text(const char* text) {
    GtkStatusbar* bar = GTK_STATUSBAR(widget("status_bar"));
    gtk_statusbar_pop(bar, 0);
    gtk_statusbar_push(bar, 0, text);
}

// The journal's records of the updater, once a marker sent after them has
// arrived: records reach the journal in order through the main loop.
std::vector<pel::message_t> updater_records() {
    pel::journal()->mess(pel::notify::info, "Test", "marker");
    std::vector<pel::message_t> found;
    run_until([&] {
        found.clear();
        bool marker = false;
        for (const pel::message_t& m : pel::journal()->get_messages()) {
            marker = marker || (m.component == "Test" && m.text == "marker");
            if (m.component == "Updater")
                found.push_back(m);
        }
        return marker;
    });
    return found;
}

std::string log_field(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string word; in >> word;)
        if (word.compare(0, key.size() + 1, key + "=") == 0)
            return word.substr(key.size() + 1);
    return std::string();
}

TEST(TrayMenu, ShowHideItemFollowsTheMainWindowWhateverShowsOrHidesIt) {
    quiet_home_t home;
    const int status = run_app(
        home.path, {"--tray"},
        [] {
            GtkWidget* window = widget("window1");
            EXPECT_FALSE(visible(window));
            EXPECT_EQ("Show Kavex for Linux", label_of("show_hide_menuitem"));
            pel::pel_main()->show();
            EXPECT_EQ("Hide Kavex for Linux", label_of("show_hide_menuitem"));
            gtk_widget_hide(window);
            EXPECT_EQ("Show Kavex for Linux", label_of("show_hide_menuitem"));

            gtk_menu_item_activate(GTK_MENU_ITEM(widget("show_hide_menuitem")));
            EXPECT_TRUE(visible(window));
            EXPECT_EQ("Hide Kavex for Linux", label_of("show_hide_menuitem"));
            gtk_menu_item_activate(GTK_MENU_ITEM(widget("show_hide_menuitem")));
            EXPECT_FALSE(visible(window));
            EXPECT_EQ("Show Kavex for Linux", label_of("show_hide_menuitem"));
            // The tray's left click does the same.
            pel::toggle_main_window();
            EXPECT_TRUE(visible(window));
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));
}

TEST(TrayMenu, MonitorItemClicksTheMonitorButtonOnlyWhileItIsSensitive) {
    quiet_home_t home;
    const int status = run_app(
        home.path, {"--tray"},
        [] {
            GtkWidget* button = widget("button2");
            int clicks = 0;
            g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &clicks);
            gtk_widget_set_sensitive(button, FALSE);
            gtk_menu_item_activate(GTK_MENU_ITEM(widget("warlin_menuitem")));
            EXPECT_EQ(0, clicks);
            gtk_widget_set_sensitive(button, TRUE);
            gtk_menu_item_activate(GTK_MENU_ITEM(widget("warlin_menuitem")));
            EXPECT_EQ(1, clicks);
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));
}

TEST(TrayMenu, ExitGoesThroughTheQuitPath) {
    quiet_home_t home;
    const int status = run_app(
        home.path, {"--tray"},
        [] {
            gtk_menu_item_activate(GTK_MENU_ITEM(widget("exit_menuitem")));
            ADD_FAILURE() << "quit returned";
        },
        fresh_bases);
    EXPECT_EQ(0, exit_code(status));
    // The quit path saved the journal.
    EXPECT_TRUE(pel_test::exists(home.kavex_dir() + "/.journal"));
}

// The menu as the tray pops it up: labels and icon of the moment.
TEST(TrayMenu, PopupNamesWhatTheMonitorItemWillDo) {
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    int status = run_app(
        home.path, {"--tray"},
        [] {
            pel::popup_tray_menu(0, GDK_CURRENT_TIME);
            EXPECT_EQ("Disable Warlin Guard", label_of("warlin_menuitem"));
            EXPECT_EQ(pel_pictures::stop_small_icon(), gtk_image_get_pixbuf(GTK_IMAGE(widget("tray_warlin_image"))));
            EXPECT_TRUE(gtk_widget_get_sensitive(widget("warlin_menuitem")));
            gtk_menu_popdown(GTK_MENU(widget("tray_menu")));
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));

    quiet_home_t stopped;
    status = run_app(
        stopped.path, {"--tray"},
        [] {
            pel::popup_tray_menu(0, GDK_CURRENT_TIME);
            EXPECT_EQ("Enable Warlin Guard", label_of("warlin_menuitem"));
            EXPECT_EQ(pel_pictures::start_small_icon(), gtk_image_get_pixbuf(GTK_IMAGE(widget("tray_warlin_image"))));
            gtk_menu_popdown(GTK_MENU(widget("tray_menu")));
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));
}

struct right_case_t {
    const char* name;
    bool central;
    const char* stop_right; // the agent's answer for stop_linux_warlin (id 52)
    bool sensitive;
};

void PrintTo(const right_case_t& c, std::ostream* os) { *os << c.name; }

class TrayMenuRight : public ::testing::TestWithParam<right_case_t> {};

// Only the central server may forbid stopping the monitor from the tray.
TEST_P(TrayMenuRight, MonitorItemFollowsTheStopRightInCentralMode) {
    const right_case_t& c = GetParam();
    agent_test::agent_site_t site({"--rights", std::string("52=") + c.stop_right});
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    std::vector<std::string> args = {"--tray", "-a", site.address()};
    if (c.central)
        args.insert(args.begin(), "-e");
    const std::string address = site.address();
    const int status = run_app(
        home.path, args,
        [&] {
            ASSERT_EQ(c.central, pel::agent()->get_es_mode());
            pel::popup_tray_menu(0, GDK_CURRENT_TIME);
            EXPECT_EQ("Disable Warlin Guard", label_of("warlin_menuitem"));
            EXPECT_EQ(c.sensitive, static_cast<bool>(gtk_widget_get_sensitive(widget("warlin_menuitem"))));
            gtk_menu_popdown(GTK_MENU(widget("tray_menu")));
        },
        [&] {
            fresh_bases();
            pel::set_agent_address_source([address] { return address; });
            pel::agent().update_rights();
        });
    EXPECT_EQ(body_passed, exit_code(status));
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayMenuRight,
                         ::testing::Values(right_case_t{"CentralRefused", true, "0", false},
                                           right_case_t{"CentralGranted", true, "1", true},
                                           right_case_t{"StandaloneAgentRefuses", false, "0", true}),
                         [](const ::testing::TestParamInfo<right_case_t>& info) { return info.param.name; });

// How an updater run ends, and what the user is told.
struct end_case_t {
    const char* name;
    const char* script_status; // KAVEX_UPDATER_STATUS
    bool stamp;                // the script writes a fresh time stamp
    enum { runs_out, cancelled } how;
    int raw_status;
    const char* status_text; // after the end; "earlier" when left alone
    bool bases_ok_before;    // the tray's bases flag
    bool bases_ok;
    bool journaled;
};

void PrintTo(const end_case_t& c, std::ostream* os) { *os << c.name; }

class UpdaterEnd : public ::testing::TestWithParam<end_case_t> {};

TEST_P(UpdaterEnd, OutcomeReachesStatusBarTrayAndJournal) {
    const end_case_t& c = GetParam();
    quiet_home_t home;
    const int status = run_app(
        home.path, {"--tray"},
        [&] {
            const std::string log = std::string(getenv("HOME")) + "/updater.log";
            setenv("KAVEX_UPDATER_LOG", log.c_str(), 1);
            setenv("KAVEX_UPDATER_STATUS", c.script_status, 1);
            setenv("KAVEX_UPDATER_STAMP", c.stamp ? "yes" : "no", 1);
            setenv("KAVEX_UPDATER_SLEEP", c.how == end_case_t::runs_out ? "0" : "600", 1);
            // The bases are 20 days old, the monitor runs as far as the tray
            // knows; the status bar holds an earlier message.
            write_bases_stamp(20 * day);
            pel::pel_main_t& app = *pel::pel_main();
            app.tray_status.warlin_running = true;
            app.tray_status.bases_ok = c.bases_ok_before;
            set_status_text("earlier");
            std::vector<int> exits;
            app.updater()->sig_exited.connect([&exits](int s) { exits.push_back(s); });

            gtk_menu_item_activate(GTK_MENU_ITEM(widget("update_menuitem")));
            if (c.how != end_case_t::runs_out) {
                ASSERT_TRUE(run_until([&] { return !log_field(log, "pid").empty(); }));
                EXPECT_TRUE(app.updater()->active());
                // The image on the control panel turns while the script runs.
                GtkImage* image = GTK_IMAGE(widget("updater_img"));
                const std::vector<GdkPixbuf*> frames = pel_pictures::updater_pixbufs();
                ASSERT_FALSE(frames.empty());
                const auto is_frame = [&](GdkPixbuf* p) {
                    return std::find(frames.begin(), frames.end(), p) != frames.end();
                };
                ASSERT_TRUE(run_until([&] { return is_frame(gtk_image_get_pixbuf(image)); }));
                GdkPixbuf* first = gtk_image_get_pixbuf(image);
                EXPECT_TRUE(run_until([&] {
                    GdkPixbuf* now = gtk_image_get_pixbuf(image);
                    return now != first && is_frame(now);
                }));
                // For a look at the turning image: KAVEX_TEST_SHOT names the picture.
                if (const char* shot = std::getenv("KAVEX_TEST_SHOT")) {
                    app.show();
                    const time_t painted = time(nullptr) + 2;
                    run_until([&] { return time(nullptr) > painted; });
                    pel::pel_system("import", {"import", "-window", "root", shot});
                }
                app.updater()->stop();
            }
            ASSERT_TRUE(run_until([&] { return !exits.empty(); }));
            EXPECT_EQ(std::vector<int>{c.raw_status}, exits);
            EXPECT_FALSE(app.updater()->active());
            EXPECT_EQ(c.status_text, status_text());
            EXPECT_EQ(c.bases_ok, app.tray_status.bases_ok);
            const std::vector<pel::message_t> records = updater_records();
            if (c.journaled) {
                ASSERT_EQ(1u, records.size());
                EXPECT_EQ("Updater failed", records[0].text);
                EXPECT_EQ(pel::notify::errors, records[0].type);
            } else {
                EXPECT_TRUE(records.empty());
            }
            // The image stands still once the script has ended.
            GdkPixbuf* last = gtk_image_get_pixbuf(GTK_IMAGE(widget("updater_img")));
            const time_t until = time(nullptr) + 2;
            run_until([&] { return time(nullptr) > until; });
            EXPECT_EQ(last, gtk_image_get_pixbuf(GTK_IMAGE(widget("updater_img"))));
        },
        fresh_bases);
    EXPECT_EQ(body_passed, exit_code(status));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterEnd,
    ::testing::Values(end_case_t{"SuccessWithFreshBases", "0", true, end_case_t::runs_out, 0,
                                 "Bases have been updated.", false, true, false},
                      // Bases still 20 days old: the tray goes on warning.
                      end_case_t{"SuccessWithOldBases", "0", false, end_case_t::runs_out, 0, "earlier", true, false,
                                 false},
                      end_case_t{"Failure", "1", false, end_case_t::runs_out, 256, "earlier", true, true, true},
                      // Ended by SIGINT: nothing failed that the user must hear of.
                      end_case_t{"Interrupted", "sigint", false, end_case_t::runs_out, 2, "", true, true, false},
                      // Cancel ends the script's process group with SIGTERM: a failure.
                      end_case_t{"Cancelled", "0", false, end_case_t::cancelled, 15, "earlier", true, true, true}),
    [](const ::testing::TestParamInfo<end_case_t>& info) { return info.param.name; });

} // namespace
