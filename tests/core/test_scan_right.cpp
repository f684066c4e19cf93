// `kavex-pel --scan` and the scan right, at start-up and from a second start
// (as the file manager asks): in central-protection mode the agent's refusal
// keeps the scan from starting and tells the user in the journal; outside
// that mode the agent's rights do not count.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "base/component.h"
#include "base/file_util.h"
#include "base/glade_xml.h"
#include "conf/pel_conf.h"
#include "conf/rights.h"
#include "engine_home.h"
#include "journaled.h"
#include "log_capture.h"
#include "pel_program.h"
#include "scan_modes_file.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanning_pathes.h"
#include "journal/journal.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::exit_code;
using pel_test::pel_program_t;

const char* const refused_text = "You are not allowed to start Scanner.";
const std::string blocked_text = std::string("Blocked by the administrator: ") + refused_text;

bool journaled(const std::string& text) {
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.text == text)
            return true;
    return false;
}

struct right_case_t {
    const char* name;
    bool central;
    const char* right; // the agent's answer for the scan right (id 47)
    bool scans;
};

void PrintTo(const right_case_t& c, std::ostream* os) { *os << c.name; }

// A test of its own per case: each runs the program in a child, and a child
// forked after a failure would report that failure as its own.
class ScanRight : public ::testing::TestWithParam<right_case_t> {};

TEST_P(ScanRight, CommandLineScanFollowsTheRightOnlyInCentralMode) {
    const right_case_t& c = GetParam();
    agent_test::agent_site_t site({"--rights", c.right});
    engine_home_t home;
    const std::string dir = home.path + "/to-scan";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::vector<std::string> args = {"-a", site.address(), "--scan", dir};
    if (c.central)
        args.insert(args.begin(), "-e");
    const std::string address = site.address();
    std::unique_ptr<kavex_test::log_capture> log;
    // Start-up takes the rights the agent client holds; it fetches none
    // itself, so the client is made and asks the stand-in agent first.
    const auto fetch_rights = [&] {
        log.reset(new kavex_test::log_capture);
        pel::set_agent_address_source([address] { return address; });
        pel::agent().update_rights();
    };
    EXPECT_TRUE(app_passes(
        home.path, args,
        [&] {
            ASSERT_EQ(c.central, pel::agent()->get_es_mode());
            const bool shown = visible(pel::pel_main()->component("Scanner Panel")->get_main_widget());
            EXPECT_EQ(c.scans, shown);
            EXPECT_EQ(c.scans, active("togglebutton3"));
            EXPECT_EQ(c.scans ? std::vector<std::string>{dir} : std::vector<std::string>{},
                      pel::scanning_pathes().get());
            // The refusal names what was not scanned.
            const std::string refused = std::string(refused_text) + " " + dir;
            EXPECT_EQ(!c.scans, log->has(LOG_WARNING, refused));
            // Records reach the journal in order through the main loop:
            // once this one is there, any of start-up is as well.
            pel::journal()->mess(pel::notify::info, "Scanner", "after start-up");
            ASSERT_TRUE(run_until([] { return journaled("after start-up"); }));
            EXPECT_EQ(!c.scans, journaled(refused));
        },
        fetch_rights));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanRight,
                         ::testing::Values(right_case_t{"CentralRefused", true, "47=0", false},
                                           right_case_t{"CentralGranted", true, "47=1", true},
                                           // Without central protection there is
                                           // no one to refuse the right.
                                           right_case_t{"StandaloneAgentRefuses", false, "47=0", true}),
                         [](const ::testing::TestParamInfo<right_case_t>& info) { return info.param.name; });

// The file manager's item starts a second program with "--scan": the running
// one, refused the scan, says so instead of keeping the folder for a scanner
// that never takes it.
TEST(ScanRight, ASecondStartsScanRefusedInCentralModeIsJournalled) {
    agent_test::agent_site_t site({"--rights", "47=0"});
    engine_home_t home;
    const std::string dir = home.path + "/to-scan";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::ofstream(dir + "/sample.txt") << "clean\n";
    const std::string address = site.address();
    std::unique_ptr<kavex_test::log_capture> log;
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "-a", address, "--tray"},
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            ASSERT_FALSE(pel::pel_main()->conf()->get_rights().get(pel_rights::run_linux_scan));
            pel_program_t second(home, {"--scan", dir});
            EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
            const std::string text = blocked_text + " " + dir;
            EXPECT_TRUE(app_test::journaled(pel::notify::errors, "Pelmora", text));
            EXPECT_TRUE(log->has(LOG_WARNING, text));
            EXPECT_TRUE(pel::scanning_pathes().empty());
            EXPECT_EQ(std::string::npos, pel_test::read_file(home.requests()).find(dir));
        },
        [&] {
            log.reset(new kavex_test::log_capture);
            pel::set_agent_address_source([address] { return address; });
            pel::agent().update_rights();
        }));
}

// The scanner page's widgets.
GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }
bool shown(const char* name) { return gtk_widget_get_visible(page(name)); }

int blocked_records(const std::string& dir) {
    int n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += m.type == pel::notify::errors && m.component == "Pelmora" && m.text == blocked_text + " " + dir;
    return n;
}

// The administrator withholds the scan right while the program starts with
// a scan to do, and grants it later: the scan asked for at start is not kept
// silently, a Start meanwhile shows no scan, and once the agent says the
// rights changed the scanner scans.
TEST(ScanRight, ARightGrantedAfterStartUpLetsTheScannerScan) {
    KxTestDir files;
    const std::string rights = files.file("rights");
    write_text(rights, "47=0");
    agent_test::agent_site_t site({"--status", "2", "0", "--rights-file", rights});
    engine_home_t home;
    const std::string dir = home.path + "/to-scan";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::ofstream(dir + "/sample.txt") << "clean\n";
    write_modes(home.kavex_dir(), {{"Folder", {dir}}});
    EXPECT_TRUE(app_passes(home.path, {"-e", "-a", site.address(), "--scan", dir}, [&] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        // The daemon answers, the right is withheld: the folder asked for at
        // start is dropped, and the journal says why, naming it.
        ASSERT_TRUE(app_test::journaled(pel::notify::errors, "Pelmora", blocked_text + " " + dir));
        EXPECT_TRUE(pel::scanning_pathes().empty());
        EXPECT_FALSE(pel::pel_scanner->enabled());
        EXPECT_FALSE(gtk_widget_get_sensitive(page("enable_scanning_alignment")));

        // Start, greyed, still clicked: refused in the same words, naming
        // what was ticked, and the page does not turn to a scan that is not
        // there.
        pel::pel_main()->switch_component("Scanner Panel");
        select_mode(GTK_TREE_VIEW(page("modes_treeview")), "Folder");
        gtk_button_clicked(GTK_BUTTON(page("start_button")));
        EXPECT_TRUE(run_until([&] { return blocked_records(dir) == 2; }));
        EXPECT_TRUE(shown("modes_panel"));
        EXPECT_FALSE(shown("results_panel"));
        EXPECT_TRUE(pel::scanning_pathes().empty());
        EXPECT_FALSE(pel::pel_scanner->is_active());

        // Granted, and the agent says so.
        write_text(rights, "47=1");
        agent_test::event_peer_t(pel::pel_main()->subscriber()->get_addresses().at(0)).send({2});
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        EXPECT_TRUE(gtk_widget_get_sensitive(page("enable_scanning_alignment")));

        gtk_button_clicked(GTK_BUTTON(page("start_button")));
        EXPECT_TRUE(shown("results_panel"));
        ASSERT_TRUE(app_test::journaled(pel::notify::scanning_finished, "Scanner", "Scanning finished"));
        EXPECT_TRUE(run_until([] { return shown("status_area") && !shown("scanning_area"); }));
        EXPECT_EQ(2, blocked_records(dir));
    }));
    const std::string requests = pel_test::read_file(home.requests());
    EXPECT_NE(std::string::npos, requests.find(dir + "/sample.txt")) << requests;
    // Once: the folder asked for at start was not scanned after all.
    EXPECT_EQ(requests.find(dir + "/sample.txt"), requests.rfind(dir + "/sample.txt")) << requests;
}

} // namespace
