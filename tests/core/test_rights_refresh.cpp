// The user's rights in central-protection mode are read again on several
// paths: the agent's events "configuration changed" and "rights changed", a
// renewed subscription, a click on the control panel's monitor tile and the
// status pass. Whichever path reads them, everything that holds or shows
// them follows at once: the scanner, its page's Start controls, the control
// panel's scanner tile, the Settings window's pages and the central
// protection page's switch; and Start refuses once the scan is withdrawn.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "agent/agent.h"
#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "base/component.h"
#include "base/file_util.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "journaled.h"
#include "scan_modes_file.h"
#include "scanner/pel_scanner.h"

namespace {

using namespace app_test;
using agent_test::event_peer_t;
using engine_test::engine_home_t;

// Only bounds a failure: a holder that missed the rights never follows.
const int give_up_seconds = 20;

const std::string blocked_text = "Blocked by the administrator: You are not allowed to start Scanner.";

GtkWidget* in(const char* component, const char* name) {
    return pel::pel_main()->component(component)->get_widget(name);
}
bool sensitive(const char* component, const char* name) { return gtk_widget_get_sensitive(in(component, name)); }
bool sensitive(GtkWidget* widget) { return gtk_widget_get_sensitive(widget); }

// What holds or shows the rights, as the user meets it.
struct holders_t {
    bool scanner;        // the scanner front end lets a scan start
    bool start_controls; // the scanner page's Start controls are not greyed
    bool scanner_tile;   // the control panel's scanner tile is not blocked
    bool scanner_pages;  // the Settings window's scanner pages
    bool monitor_pages;  // its monitor pages
    bool leave_central;  // the central-protection page's switch
    bool operator==(const holders_t& o) const {
        return scanner == o.scanner && start_controls == o.start_controls && scanner_tile == o.scanner_tile &&
               scanner_pages == o.scanner_pages && monitor_pages == o.monitor_pages && leave_central == o.leave_central;
    }
};

std::ostream& operator<<(std::ostream& os, const holders_t& h) {
    return os << "scanner " << h.scanner << ", Start " << h.start_controls << ", scanner tile " << h.scanner_tile
              << ", scanner pages " << h.scanner_pages << ", monitor pages " << h.monitor_pages << ", leave central "
              << h.leave_central;
}

holders_t holders() {
    return {pel::pel_scanner->enabled() && pel::pel_scanner->es_rights(),
            sensitive("Scanner Panel", "enable_scanning_alignment"),
            sensitive(widget("button5")),
            sensitive("Settings", "scanner_page_1"),
            sensitive("Settings", "warlin_page_1"),
            sensitive("Settings", "es_mode_checkbutton")};
}

int journal_count(pel::notify::notify_type type, const std::string& text) {
    int n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += m.type == type && m.text == text;
    return n;
}

TEST(RightsRefresh, EveryPathThatReadsTheRightsAppliesThemEverywhere) {
    KxTestDir files;
    const std::string rights = files.file("rights");
    write_text(rights, "47=1 48=1 51=1 54=1");
    agent_test::agent_site_t site({"--status", "2", "0", "--rights-file", rights});
    engine_home_t home;
    const std::string dir = home.path + "/to-scan";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::ofstream(dir + "/sample.txt") << "clean\n";
    write_modes(home.kavex_dir(), {{"Folder", {dir}}});
    EXPECT_TRUE(app_passes(home.path, {"-e", "-a", site.address(), "--tray"}, [&] {
        ASSERT_TRUE(pel::agent()->get_es_mode());
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); })) << "the daemon did not answer";
        ASSERT_TRUE(run_until([] { return pel::pel_main()->subscriber()->is_subscribed(); }));
        const std::string events = pel::pel_main()->subscriber()->get_addresses().at(0);
        pel::pel_main()->switch_component("Scanner Panel");

        const struct {
            const char* path;
            std::function<void()> read_rights;
        } paths[] = {
            {"configuration changed", [&] { event_peer_t(events).send({1}); }},
            {"rights changed", [&] { event_peer_t(events).send({2}); }},
            // The agent's session ends; the subscription is made again.
            {"renewed subscription", [&] { event_peer_t(events).send({99999}); }},
            {"monitor tile", [] { gtk_button_clicked(GTK_BUTTON(widget("button2"))); }},
            {"status pass", [&] { event_peer_t(events).send({3}); }},
        };
        const auto write_rights = [&](bool granted) {
            write_text(rights, granted ? "47=1 48=1 51=1 54=1" : "47=0 48=0 51=0 54=0");
        };
        const auto rights_requests = [&] { return agent_test::requests_of(site.record, 0x200f).size(); };
        const auto holders_follow = [](bool granted) {
            const holders_t expected{granted, granted, granted, granted, granted, granted};
            return run_until([&] { return holders() == expected; }, give_up_seconds);
        };
        for (const auto& p : paths)
            for (const bool granted : {false, true}) {
                SCOPED_TRACE(std::string(p.path) + (granted ? ", granted" : ", withdrawn"));
                // From the other state, set as the agent's "rights changed"
                // sets it: once the rights were asked for, they were applied.
                write_rights(!granted);
                const std::size_t asked = rights_requests();
                event_peer_t(events).send({2});
                ASSERT_TRUE(run_until([&] { return rights_requests() > asked; }));
                ASSERT_TRUE(holders_follow(!granted)) << holders();

                write_rights(granted);
                p.read_rights();
                if (!holders_follow(granted)) {
                    ADD_FAILURE() << "the rights did not reach " << holders();
                    continue;
                }

                // Start, greyed or not, still clicked.
                select_mode(GTK_TREE_VIEW(in("Scanner Panel", "modes_treeview")), "Folder");
                // The refusal names what was ticked.
                const std::string refused = blocked_text + " " + dir;
                const int refusals = journal_count(pel::notify::errors, refused);
                const int scans = journal_count(pel::notify::scanning_finished, "Scanning finished");
                gtk_button_clicked(GTK_BUTTON(in("Scanner Panel", "start_button")));
                if (granted) {
                    EXPECT_TRUE(run_until(
                        [&] { return journal_count(pel::notify::scanning_finished, "Scanning finished") == scans + 1; },
                        give_up_seconds))
                        << "no scan";
                    // Back to the choice of what to scan.
                    gtk_button_clicked(GTK_BUTTON(in("Scanner Panel", "new_scanning_button")));
                } else {
                    EXPECT_TRUE(run_until([&] { return journal_count(pel::notify::errors, refused) == refusals + 1; },
                                          give_up_seconds))
                        << "not refused";
                    EXPECT_FALSE(pel::pel_scanner->is_active());
                }
                EXPECT_TRUE(run_until([] { return gtk_widget_get_visible(in("Scanner Panel", "modes_panel")); },
                                      give_up_seconds));
            }
    }));
}

} // namespace
