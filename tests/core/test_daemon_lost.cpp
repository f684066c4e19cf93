// The private scanning daemon dies under the running program, as a crash
// would end it: a scan that meets its absence never ends as clean, the
// program starts the daemon again through the shared start, shows scanning
// as unavailable meanwhile, and finds threats again once it answers, all
// without a restart of the program. Each test in a child process of its own
// (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "conf/scanner_conf.h"
#include "core/control_panel/control_panel.h"
#include "core/pel_update.h"
#include "core/start_scanning_pathes.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanning_pathes.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::read_file;

const char marker[] = "KAVEX-TEST-INFECTED";
const char incomplete[] = "Scanning did not complete: the scanner did not answer.";

GtkWidget* scanner_page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }
std::string page_label(const char* name) { return gtk_label_get_text(GTK_LABEL(scanner_page(name))); }

std::string tile_status() {
    GtkWidget* label = widget("scanner_status_label");
    return gtk_widget_get_visible(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}
std::string tile_bubble() {
    GtkWidget* label = widget("scanner_notify_label");
    return gtk_widget_get_visible(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

size_t journaled(const std::string& text, pel::notify::notify_type type) {
    size_t n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += m.text == text && m.type == type && m.component == "Scanner";
    return n;
}

size_t lines_of(const std::string& file) {
    const std::string text = read_file(file);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The daemon ends as a crash ends it: no chance to tidy up.
void kill_daemon() {
    pid_t pid = 0;
    std::ifstream(pel::pel_main()->sc_conf()->daemon_pid_file) >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(0, ::kill(pid, SIGKILL));
}

// What the user sees of the scanner while its daemon is away, and again once
// it answers: the front end's gate, the Start controls, the scanner's tile
// and the tray.
void expect_scanner_shown(bool available) {
    // The tile as its next refresh shows it (the scan that found the daemon
    // gone may have ended since the last one).
    pel::pel_main()->panel()->update();
    EXPECT_EQ(available, pel::pel_scanner->enabled());
    // Start stays usable (its scan waits for the daemon); the page says why
    // it would not run now.
    EXPECT_TRUE(gtk_widget_get_sensitive(scanner_page("enable_scanning_alignment")));
    GtkWidget* reason = scanner_page("scan_refusal_label");
    EXPECT_EQ(available ? "" : "Scanner is not available",
              std::string(gtk_widget_get_visible(reason) ? gtk_label_get_text(GTK_LABEL(reason)) : ""));
    // Available, it may already run the scan that waited for it.
    if (available) {
        EXPECT_NE("Scanner is not available", tile_status());
    } else {
        EXPECT_EQ("Scanner is not available", tile_status());
    }
    // The bubble counts unprocessed threats; without them it says "!" while
    // the scanner is not there.
    if (available) {
        EXPECT_NE("!", tile_bubble());
    } else {
        EXPECT_NE("", tile_bubble());
    }
    EXPECT_EQ(available, pel::pel_main()->tray_status.scanner_ready);
}

// Ways the daemon goes while the program runs, and what finds it gone. Each
// row loses it; the scans ask for a folder with a threat; then the daemon
// may start again.
TEST(DaemonLost, AScanThatMeetsNoDaemonIsNotCleanAndTheDaemonComesBack) {
    enum trigger_t { scan_after_kill, kill_during_scan, update_after_kill };
    const struct row_t {
        const char* name;
        trigger_t trigger;
        int files;            // clean files beside the threat
        const char* next_ini; // added to the daemon's settings for its next start
    } rows[] = {
        {"killed between scans", scan_after_kill, 2, "DelayMs = 300"},
        {"killed in the middle of a slow scan", kill_during_scan, 40, ""},
        {"killed, then an update", update_after_kill, 0, ""},
    };
    engine_home_t home;
    // The daemon may start at once at first; each later start waits for the
    // test to let it, so that the test sees the program while it waits.
    const std::string gate = home.path + "/may-start";
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << gate << "\n";
    std::ofstream(gate).close();
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        size_t starts = 1;
        ASSERT_EQ(starts, lines_of(home.starts()));
        size_t not_complete = 0;
        size_t finished = 0;
        for (const row_t& row : rows) {
            SCOPED_TRACE(row.name);
            const std::string dir = home.path + "/" + std::to_string(starts);
            ::mkdir(dir.c_str(), 0700);
            for (int i = 0; i < row.files; ++i)
                std::ofstream(dir + "/clean" + std::to_string(i)) << "nothing here " << i;
            std::ofstream(dir + "/threat.exe") << "head " << marker << " tail";
            ::unlink(gate.c_str());
            if (*row.next_ini)
                std::ofstream(home.kavex_ini(), std::ios::app) << row.next_ini << "\n";

            const std::string waiting = dir + "-waiting";
            switch (row.trigger) {
            case scan_after_kill:
                kill_daemon();
                // As --scan or the file manager asks for it.
                pel::start_scanning_pathes({dir});
                break;
            case kill_during_scan:
                pel::start_scanning_pathes({dir});
                ASSERT_TRUE(run_until([&] { return read_file(home.requests()).find(dir + "/") != std::string::npos; }));
                // Asked for while this scan runs: it waits for the scanner.
                ::mkdir(waiting.c_str(), 0700);
                std::ofstream(waiting + "/later.txt") << "nothing here";
                pel::start_scanning_pathes({waiting});
                kill_daemon();
                break;
            case update_after_kill:
                kill_daemon();
                pel::pel_main()->updater()->start(pel::pel_update_t::normal);
                break;
            }
            if (row.trigger != update_after_kill) {
                ASSERT_TRUE(run_until([&] { return journaled(incomplete, pel::notify::errors) == not_complete + 1; }));
                ++not_complete;
                // The page never says the scan found nothing: it did not scan
                // everything. (A slow scan may have seen its threat before.)
                const std::string status = page_label("results_status_label");
                if (row.trigger == kill_during_scan) {
                    EXPECT_EQ(0u, status.find(std::string(incomplete) + "\n")) << status;
                    EXPECT_EQ(std::vector<std::string>{waiting}, pel::scanning_pathes().get());
                } else {
                    EXPECT_EQ(std::string(incomplete) + "\nNot every file was scanned.", status);
                    EXPECT_EQ("0", page_label("scanned_label"));
                }
                EXPECT_EQ(std::string::npos, status.find("Threats have not been detected.")) << status;
                EXPECT_NE("0", page_label("skipped_label"));
                EXPECT_EQ(finished, journaled("Scanning finished", pel::notify::scanning_finished));
            }

            // The daemon is started again and waits for the test; meanwhile
            // scanning is shown as unavailable.
            ASSERT_TRUE(run_until([&] { return lines_of(home.starts()) == starts + 1; }));
            ++starts;
            ASSERT_TRUE(run_until([] { return !pel::pel_main()->tray_status.scanner_ready; }));
            expect_scanner_shown(false);

            std::ofstream(gate).close();
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            expect_scanner_shown(true);
            if (row.trigger == kill_during_scan) {
                // The scan that waited was not dropped at the end of the one
                // that found the daemon gone: it runs now.
                ++finished;
                ASSERT_TRUE(run_until(
                    [&] { return journaled("Scanning finished", pel::notify::scanning_finished) == finished; }));
                EXPECT_NE(std::string::npos, read_file(home.requests()).find(waiting + "/later.txt"));
            }
        }
        // Once it answers, the same program finds a new threat.
        const std::string fresh = home.path + "/fresh";
        ::mkdir(fresh.c_str(), 0700);
        std::ofstream(fresh + "/new.exe") << marker;
        pel::start_scanning_pathes({fresh});
        ASSERT_TRUE(
            run_until([&] { return journaled("Scanning finished", pel::notify::scanning_finished) == finished + 1; }));
        EXPECT_EQ("Scanning finished\nThreats have been detected.", page_label("results_status_label"));
        EXPECT_NE(std::string::npos, read_file(home.requests()).find(fresh + "/new.exe"));
        EXPECT_EQ(starts, lines_of(home.starts()));
    }));
}

} // namespace
