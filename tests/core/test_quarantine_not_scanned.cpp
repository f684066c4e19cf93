// The program's own quarantine in the running program, against the stand-in
// daemon: whichever way a scan starts (the command line; the file manager's
// and a schedule's second start, also one naming a file of the quarantine;
// the scanner page with automatic actions), the files kept in the
// quarantine are neither sent to the daemon, nor reported, nor acted on, and
// every entry keeps its information file and its way back; a threat beside
// them is found and handled as before. One program start for every way (see
// app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

#include "app_child.h"
#include "base/component.h"
#include "base/pel_io.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "pel_program.h"
#include "quarantine/qu_file.h"
#include "quarantine/quarantine.h"
#include "quarantined.h"
#include "scan_modes_file.h"
#include "scanner/pel_scanner.h"
#include "scanner/pel_scanner_slots.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::exists;
using pel_test::read_file;

const std::string threat = "header KAVEX-TEST-INFECTED trailer\n";

std::vector<std::string> listed_paths(const char* component, const char* view, int column) {
    GtkWidget* w = pel::pel_main()->component(component)->get_widget(view);
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(w)), column);
}

std::vector<std::string> below(const std::vector<std::string>& paths, const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& p : paths)
        if (p.compare(0, dir.size() + 1, dir + "/") == 0)
            out.push_back(p);
    return out;
}

bool holds(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

int scans_finished() {
    int n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += m.type == pel::notify::scanning_finished;
    return n;
}

std::string uri_of(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const std::string out = uri;
    g_free(uri);
    return out;
}

// A second start of the staged program, as the file manager's module and
// the crontab line start it: it hands its scan to the running program.
void second_start(const engine_home_t& home, const std::string& target) {
    pel_test::pel_program_t second(home, {"--scan", target});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
}

void start_on_page() {
    pel::pel_main()->switch_component("Scanner Panel");
    const auto page = pel::pel_main()->component("Scanner Panel");
    gtk_menu_item_activate(GTK_MENU_ITEM(page->get_widget("menuitem_automatic")));
    select_mode(GTK_TREE_VIEW(page->get_widget("modes_treeview")), "Home");
    GtkWidget* start = page->get_widget("start_button");
    ASSERT_TRUE(gtk_widget_get_sensitive(start));
    gtk_button_clicked(GTK_BUTTON(start));
}

struct way_t {
    const char* name;
    // Starts the scan of the home; the first way is the program's own start.
    std::function<void(const engine_home_t&)> start;
    // Infected files are deleted, with a backup in the quarantine.
    bool automatic;
    // The scan reaches the threat beside the quarantine.
    bool outside_too;
};

} // namespace

TEST(QuarantineNotScanned, NoScanReportsOrActsOnTheQuarantinedFiles) {
    engine_home_t home;
    const std::string store = home.kavex_dir() + "/quarantine";
    const std::string downloads = home.path + "/Downloads";
    ASSERT_EQ(0, ::mkdir(downloads.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(store.c_str(), 0700));
    // A threat moved to quarantine earlier, as a pop-up moves it.
    const std::string original = downloads + "/j2.com";
    std::ofstream(original) << threat;
    {
        pel::quarantine_t quarantine(store, 0600, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
        pel::qu_file_t file(original, false);
        file.status.report = original + " infected with Test.Kavex.Virus\n";
        quarantine.to_quarantine(file, false);
    }
    const std::string kept = store + "/j2.com";
    const std::string kept_info = kept + "__file_info";
    ASSERT_EQ(threat, read_file(kept));
    const std::string info = read_file(kept_info);
    ASSERT_NE(std::string::npos, info.find("original_name = " + original)) << info;
    const std::string outside = downloads + "/other.com";
    // The page's mode ticks the whole home; infected files are deleted, with
    // a backup.
    write_modes(home.kavex_dir(), {{"Home", {home.path}}});
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf")
        << "#version: 2\nScannerInfectedFiles = delete\nQuarantineKeep = 1\n";

    const std::vector<way_t> ways = {
        {"command line", [](const engine_home_t&) {}, false, true},
        {"file manager", [](const engine_home_t& h) { second_start(h, uri_of(h.path)); }, false, true},
        {"schedule", [](const engine_home_t& h) { second_start(h, h.path); }, false, true},
        {"a quarantined file by its name",
         [](const engine_home_t& h) { second_start(h, h.kavex_dir() + "/quarantine/j2.com"); }, false, false},
        {"scanner page, automatic actions", [](const engine_home_t&) { start_on_page(); }, true, true},
    };
    std::ofstream(outside) << threat;
    EXPECT_TRUE(app_passes(home.path, {"--scan", home.path}, [&] {
        for (size_t i = 0; i < ways.size(); ++i) {
            const way_t& way = ways[i];
            SCOPED_TRACE(way.name);
            std::ofstream(outside) << threat;
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled() && !pel::pel_scanner->is_active(); }));
            ASSERT_TRUE(run_until([&] { return scans_finished() >= int(i); }));
            way.start(home);
            ASSERT_TRUE(run_until([&] { return scans_finished() > int(i); })) << "the scan did not end";
            ASSERT_TRUE(run_until([] { return pel::pel_io->queued() == 0 && pel_scanner_slots::waiting() == 0; }));

            // Found beside the quarantine, and handled as configured.
            const std::vector<std::string> shown = listed_paths("Scanner Panel", "results_treeview", 1);
            if (way.outside_too) {
                EXPECT_TRUE(holds(shown, outside)) << "the threat outside was not found";
            }
            EXPECT_EQ(!way.automatic, exists(outside));
            // Nothing of the quarantine sent, shown or touched.
            EXPECT_EQ(std::string::npos, read_file(home.requests()).find(store + "/"));
            EXPECT_EQ(std::vector<std::string>{}, below(shown, store));
            EXPECT_EQ(std::vector<std::string>{}, below(listed_paths("Results", "results_treeview", 1), store));
            EXPECT_EQ(threat, read_file(kept));
            EXPECT_EQ(info, read_file(kept_info));
            const std::vector<std::string> ways_back = quarantined(home.path);
            EXPECT_TRUE(holds(ways_back, original));
            EXPECT_EQ(std::vector<std::string>{}, below(ways_back, store));
        }
        // The Quarantine page lists the entry with its way back, and the
        // backup of the threat deleted outside.
        pel::pel_main()->switch_component("Quarantine");
        const std::vector<std::string> page = listed_paths("Quarantine", "quarantine_treeview", 1);
        EXPECT_TRUE(holds(page, "j2.com"));
        EXPECT_FALSE(holds(page, "j2.com(1)"));
    }));
}
