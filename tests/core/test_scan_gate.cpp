// Whether a scan or a cure can run now has one answer in the running
// program, and everything that shows it or asks for a scan follows it: the
// scanner page's Start and the words beside it, the scanner's tile, the tray
// and the scans that wait. Each test runs the program against the stand-in
// daemon (and agent) in a child of its own (see app_child.h); the rows of a
// table share one program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/file_util.h"
#include "base/glade_xml.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "core/control_panel/control_panel.h"
#include "core/kavexd_start.h"
#include "core/pel_update.h"
#include "core/scan_gate.h"
#include "core/start_scanning_pathes.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "kavexdc/kavexd_home_processes.h"
#include "pel_program.h"
#include "scan_modes_file.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"
#include "scanner/scanning_pathes.h"
#include "threats/file_result.h"
#include "threats/pel_actions.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::read_file;
using paths_t = std::vector<std::string>;

const char incomplete[] = "Scanning did not complete: the scanner did not answer.";
const char waits[] = "The scan will start as soon as the scanner is ready.";
const char disabled[] = "Scanner disabled, cannot start kavexd:";
const char not_available[] = "Scanner is not available";
const std::string blocked = "Blocked by the administrator: You are not allowed to start Scanner.";

GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

std::string shown_text(GtkWidget* label) {
    return gtk_widget_get_visible(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// What the user sees of the scanner: the tile's status line, the words
// beside Start, whether Start can be used, and the tray's scanner flag.
struct seen_t {
    std::string tile;
    std::string page_reason;
    bool start_usable;
    bool tray_ready;
};

seen_t seen() {
    pel::pel_main()->panel()->update();
    return {shown_text(widget("scanner_status_label")), shown_text(page("scan_refusal_label")),
            static_cast<bool>(gtk_widget_get_sensitive(page("enable_scanning_alignment"))),
            pel::pel_main()->tray_status.scanner_ready};
}

bool operator==(const seen_t& a, const seen_t& b) {
    return a.tile == b.tile && a.page_reason == b.page_reason && a.start_usable == b.start_usable &&
           a.tray_ready == b.tray_ready;
}

std::ostream& operator<<(std::ostream& os, const seen_t& s) {
    return os << "tile \"" << s.tile << "\", page \"" << s.page_reason << "\", Start "
              << (s.start_usable ? "usable" : "greyed") << ", tray " << (s.tray_ready ? "ready" : "not ready");
}

// Journal records of the scanner (or of the program) with exactly this
// text, or beginning with it.
size_t records(const std::string& text, bool prefix = false) {
    size_t n = 0;
    for (const pel::message_t& m : pel::journal()->get_messages())
        n += prefix ? m.text.compare(0, text.size(), text) == 0 : m.text == text;
    return n;
}

size_t lines_of(const std::string& file) {
    const std::string text = read_file(file);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Every warning box the program shows is counted and closed, as a user
// would close it, while this lives.
class boxes_t {
public:
    boxes_t() : id_(g_timeout_add(20, &boxes_t::look, this)) {}
    ~boxes_t() { g_source_remove(id_); }
    std::vector<std::string> texts;

private:
    static gboolean look(gpointer data) {
        if (GtkWidget* dialog = engine_test::shown_message_dialog()) {
            static_cast<boxes_t*>(data)->texts.push_back(engine_test::string_property(dialog, "text"));
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
        }
        return TRUE;
    }
    guint id_;
};

std::string make_folder(const std::string& dir, int files, const char* content = "nothing here ") {
    ::mkdir(dir.c_str(), 0700);
    for (int i = 0; i < files; ++i)
        std::ofstream(dir + "/f" + std::to_string(i)) << content << i;
    return dir;
}

// Fresh bases: no update runs at start-up, whose end would ask for the
// daemon on its own.
void fresh_bases() { write_bases_stamp(0); }

// Every start or check of the daemon asked for has reported, and its box,
// if any, was closed.
bool settled() { return !pel::daemon_attempt_running() && !engine_test::shown_message_dialog(); }

// The control panel's refresh, made again and again (as switching back to
// the panel makes it) while the loop turns until `done`. It is made from a
// time-out of the lowest priority: made at every turn of the loop, on a busy
// machine it takes longer than the loop's own tick, which then is always due
// and keeps the loop from ever reaching the program's idle work, such as the
// rest of a scan's hand-over to the pages when a slice of it ran out.
bool refreshed_until(const std::function<bool()>& done) {
    const guint refresh = g_timeout_add_full(
        G_PRIORITY_LOW, 20,
        [](gpointer) -> gboolean {
            pel::pel_main()->panel()->update();
            return TRUE;
        },
        nullptr, nullptr);
    const bool reached = run_until(done);
    g_source_remove(refresh);
    return reached;
}

void click_start_on(const std::string& mode) {
    pel::pel_main()->switch_component("Scanner Panel");
    pel::pel_main()->sc_panel()->show_modes_panel(true);
    select_mode(GTK_TREE_VIEW(page("modes_treeview")), mode);
    gtk_button_clicked(GTK_BUTTON(page("start_button")));
}

// The daemon answers its version request but breaks every scan reply: each
// scan ends as not completed, and yet every request after it runs, once,
// whoever asks; the scanner is not shown as running or missing meanwhile.
TEST(ScanGate, EveryRequestAfterAScanWithBrokenRepliesRuns) {
    engine_home_t home({"Absurd = list"});
    const std::string dir = make_folder(home.path + "/folder", 40);
    write_modes(home.kavex_dir(), {{"Folder", {dir}}});
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            const struct {
                const char* name;
                std::function<void()> ask;
            } rows[] = {
                {"--scan", [&] { pel::start_scanning_pathes({dir}); }},
                {"--scan after the broken scan", [&] { pel::start_scanning_pathes({dir}); }},
                {"Start after the broken scans", [&] { click_start_on("Folder"); }},
                {"--scan after Start", [&] { pel::start_scanning_pathes({"file://" + dir}); }},
            };
            size_t ended = 0;
            for (const auto& row : rows) {
                SCOPED_TRACE(row.name);
                row.ask();
                ASSERT_TRUE(run_until([&] { return records(incomplete) == ended + 1; }));
                ++ended;
                ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
                // The daemon answers: it is not shown as missing, nor the scan
                // as still running, and nothing waits.
                EXPECT_TRUE(run_until([] { return seen() == seen_t{"", "", true, true}; })) << seen();
                EXPECT_TRUE(pel::scanning_pathes().empty());
            }
            EXPECT_EQ(0u, records(waits, true));
        },
        fresh_bases));
    EXPECT_EQ(1u, lines_of(home.starts()));
}

// What the program starts for this home, or starts for it: its daemon, and a
// start of it still under way.
std::vector<pid_t> home_daemon_processes() {
    return kavex::dc::home_daemons(pel::kavexd_command(false, *pel::pel_main()->conf()));
}

// The daemon cannot be started: its start fails, or never ends and is given
// up (after five seconds here, a minute for a user). Each way of asking for it
// tries it once more, one attempt at a time; the failure is shown in one box
// for the whole run of failures, with all the start said in the journal; the
// scans that wait are named once; nothing of a start given up is left; once
// the daemon can start, they run, once each.
TEST(ScanGate, ADaemonThatCannotStartIsTriedOnceAtATimeAndNamedOnce) {
    const struct {
        const char* name;
        std::string fault;     // the stand-in's switch
        std::string output;    // what the failed start said; "~" stands for the daemon's program
        std::string can_start; // added to the stand-in's settings once it may start
        const char* start_ms;  // how long a start may take before it is given up
    } cases[] = {
        // A start is given up only when it takes longer than a user would
        // wait: a start that fails ends by itself, however busy the machine.
        {"a start that fails", "BrokenStart = yes", "kavexd: cannot load the engine\nline2\n", "BrokenStart = no",
         "60000"},
        // Long enough for the start that succeeds at the end, on a machine
        // busy with other tests, short enough for eight that are given up.
        {"a start that never ends", "HoldUntil = /nonexistent/may-start",
         "~ did not finish within 5 seconds and was stopped\n", "HoldUntil =", "5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_home_t home({c.fault});
        const std::string dir = make_folder(home.path + "/asked", 3);
        const std::string threat = home.path + "/threat.exe";
        std::ofstream(threat) << "head KAVEX-TEST-INFECTED tail";
        write_modes(home.kavex_dir(), {{"Asked", {dir}}});
        EXPECT_TRUE(app_passes(
            home.path, {"--scan", dir},
            [&] {
                boxes_t boxes;
                std::string output = c.output;
                if (output[0] == '~')
                    output.replace(0, 1, pel::kavexd_command(false, *pel::pel_main()->conf()).front());
                const std::string cause = std::string(disabled) + " " + output.substr(0, output.find('\n'));
                const seen_t failed = {not_available, cause, true, false};
                ASSERT_TRUE(run_until([&] { return boxes.texts.size() == 1; }));
                EXPECT_EQ(std::string(disabled) + "\n" + output, boxes.texts.front());
                ASSERT_TRUE(run_until([&] { return records(std::string(disabled) + "\n" + output) == 1; }));
                ASSERT_TRUE(run_until([&] { return records(std::string(disabled) + " " + dir) == 1; }));
                EXPECT_EQ(failed, seen());
                EXPECT_EQ(paths_t{dir}, pel::scanning_pathes().get());
                EXPECT_TRUE(run_until([] { return home_daemon_processes().empty(); }));

                auto cure = [&](bool monitor) {
                    pel_actions::cure(pel::file_result_t(threat, pel::file_result_t::src_monitor,
                                                         threat + " infected with Test.Kavex.Virus\n", 0,
                                                         kavex::ipc::action_status_nothing),
                                      monitor);
                };
                const struct {
                    const char* name;
                    std::function<void()> ask;
                } rows[] = {
                    {"--scan of the folder again", [&] { pel::start_scanning_pathes({dir}); }},
                    {"three --scan of it at once",
                     [&] {
                         for (int i = 0; i < 3; ++i)
                             pel::start_scanning_pathes({dir});
                     }},
                    {"Start", [&] { click_start_on("Asked"); }},
                    {"the scanner's tile", [&] { gtk_button_clicked(GTK_BUTTON(widget("button5"))); }},
                    {"an update's end", [&] { pel::pel_main()->updater()->start(pel::pel_update_t::normal); }},
                    {"five cures from threat pop-ups",
                     [&] {
                         for (int i = 0; i < 5; ++i)
                             cure(true);
                     }},
                    {"a cure on the scan page", [&] { cure(false); }},
                };
                size_t starts = 1;
                for (const auto& row : rows) {
                    SCOPED_TRACE(row.name);
                    row.ask();
                    // Requests that come while an attempt runs join it: once it
                    // reported, no other is on its way.
                    ASSERT_TRUE(run_until([&] { return lines_of(home.starts()) >= starts + 1 && settled(); }));
                    ++starts;
                    EXPECT_EQ(starts, lines_of(home.starts()));
                    EXPECT_EQ(failed, seen());
                    EXPECT_TRUE(home_daemon_processes().empty());
                }
                EXPECT_EQ(1u, boxes.texts.size());
                EXPECT_EQ(1u, records(std::string(disabled) + "\n" + output));
                EXPECT_EQ(1u, records(std::string(disabled) + " " + dir));
                EXPECT_EQ(paths_t{dir}, pel::scanning_pathes().get());
                // Each cure refused, naming its file and why.
                EXPECT_EQ(6u, records("cannot cure " + threat + " - " + cause));

                // The daemon can start now: a scan asked for later tries it, and
                // the scans that waited run, the folder once; nothing was said of
                // the later one as failed.
                std::ofstream(home.kavex_ini(), std::ios::app) << c.can_start << "\n";
                const std::string later = make_folder(home.path + "/later", 1);
                pel::start_scanning_pathes({later});
                EXPECT_TRUE(run_until([&] { return records(std::string(waits) + " " + later) == 1; }));
                ASSERT_TRUE(run_until([] { return records("Scanning finished") == 1; }));
                EXPECT_EQ(0u, records(std::string(disabled) + " " + later, true));
                EXPECT_TRUE(pel::scanning_pathes().empty());
                EXPECT_EQ(starts + 1, lines_of(home.starts()));
                EXPECT_TRUE(run_until([] { return seen() == seen_t{"", "", true, true}; })) << seen();
                EXPECT_EQ(1u, boxes.texts.size());
            },
            [&c] {
                fresh_bases();
                setenv("KAVEX_TEST_DAEMON_START_MS", c.start_ms, 1);
            }));
        const std::string requests = read_file(home.requests());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(1u, occurrences(requests, dir + "/f" + std::to_string(i) + "\0")) << i;
        EXPECT_EQ(1u, occurrences(requests, home.path + "/later/f0"));
    }
}

// The daemon dies while nothing scans, as a crash ends it: the control
// panel's refresh notices it and starts it again; meanwhile the scanner is
// shown as missing, a scan asked for is told it waits and the same one asked
// for again is merged with it; once the daemon answers, the scan runs once.
TEST(ScanGate, ADaemonThatDiedIsNoticedByTheRefreshAndWaitingScansMerge) {
    engine_home_t home;
    const std::string gate = home.path + "/may-start";
    const std::string die = home.path + "/die";
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << gate << "\nDieWhen = " << die << "\n";
    std::ofstream(gate).close();
    const std::string dir = make_folder(home.path + "/folder", 3);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            boxes_t boxes;
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            EXPECT_EQ((seen_t{"", "", true, true}), seen());
            // Its next start waits for the test.
            ::unlink(gate.c_str());
            std::ofstream(die).close();
            ASSERT_TRUE(run_until([&] { return !pel_test::exists(die); }));
            // As the refresh timer does, also with the window hidden.
            ASSERT_TRUE(refreshed_until([&] { return lines_of(home.starts()) == 2; }));
            const seen_t restarting = {not_available, not_available, true, false};
            EXPECT_TRUE(run_until([&] { return seen() == restarting; })) << seen();
            for (int i = 0; i < 3; ++i)
                pel::start_scanning_pathes({dir});
            EXPECT_TRUE(run_until([&] { return records(std::string(waits) + " " + dir) == 3; }));
            EXPECT_EQ(paths_t{dir}, pel::scanning_pathes().get());
            std::ofstream(gate).close();
            ASSERT_TRUE(run_until([] { return records("Scanning finished") == 1; }));
            EXPECT_TRUE(run_until([] { return seen() == seen_t{"", "", true, true}; })) << seen();
            EXPECT_EQ(2u, lines_of(home.starts()));
            EXPECT_EQ("3", std::string(gtk_label_get_text(GTK_LABEL(page("scanned_label")))));
            EXPECT_TRUE(boxes.texts.empty());
        },
        fresh_bases));
}

// A daemon started by hand for this home, as a user starts it once the fault
// is mended (`mended`, added to its settings first); its start returns once
// it answers.
// The start's exit status and what it said.
int started_by_hand(const engine_home_t& home, const std::string& mended, std::string& output) {
    std::ofstream(home.kavex_ini(), std::ios::app) << mended << "\n";
    return run_program({staged_daemon_program(), "-ini=" + home.kavex_ini()}, output);
}

void start_by_hand(const engine_home_t& home, const std::string& mended) {
    std::string output;
    EXPECT_EQ(0, started_by_hand(home, mended, output)) << output;
}

// Waits until the program's start is held: the daemon's command has
// recorded itself (the `count`th start of the home) and waits for its gate
// with the settings it read. A start by hand before that would change the
// settings the program's start is still to read.
bool held_start(const engine_home_t& home, std::size_t count) {
    return run_until([&] { return lines_of(home.starts()) == count; });
}

// A daemon that answers again, started by hand, is noticed by the control
// panel's refresh, whatever the program last knew of it: the gate opens and
// the scan that waited runs, without the program starting anything, and
// without waiting for a start of its own that does not end. After a failed
// start, through the refresh timer with the window hidden, within its period
// (the timer is not called here); while a restart or the first start does
// not end, through the refresh that switching back to the panel runs.
TEST(ScanGate, ADaemonThatAnswersAgainIsNoticedByTheRefresh) {
    for (const bool first_start_fails : {true, false}) {
        SCOPED_TRACE(first_start_fails ? "after a failed start, then while a restart does not end"
                                       : "while the first start does not end");
        engine_home_t home;
        // A start that does not end waits for this file, which comes at the
        // end.
        const std::string gate = home.path + "/may-start";
        const std::string die = home.path + "/die";
        std::ofstream ini(home.kavex_ini(), std::ios::app);
        if (first_start_fails)
            ini << "BrokenStart = yes\n";
        else
            ini << "HoldUntil = " << gate << "\n";
        ini << "DieWhen = " << die << "\n";
        ini.close();
        const std::string first = make_folder(home.path + "/first", 2);
        EXPECT_TRUE(app_passes(
            home.path, {"--scan", first},
            [&] {
                boxes_t boxes;
                ASSERT_TRUE(run_until([&] { return records(std::string(waits) + " " + first) == 1; }));
                if (first_start_fails) {
                    ASSERT_TRUE(run_until([&] { return boxes.texts.size() == 1 && settled(); }));
                    ASSERT_EQ(pel::daemon_state_t::failed, pel::daemon_state());
                    gtk_widget_hide(widget("window1"));
                    start_by_hand(home, "BrokenStart = no");
                    ASSERT_TRUE(run_until([] { return records("Scanning finished") == 1; }));
                    EXPECT_TRUE(pel::scanning_pathes().empty());
                    EXPECT_TRUE(pel::pel_main()->tray_status.scanner_ready);
                    // The program started nothing: its failed start, and the
                    // start by hand.
                    EXPECT_EQ(2u, lines_of(home.starts()));
                    EXPECT_TRUE(run_until(settled));
                    EXPECT_EQ((seen_t{"", "", true, true}), seen());
                    gtk_widget_show(widget("window1"));

                    // It dies; its restart does not end.
                    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << gate << "\n";
                    std::ofstream(die).close();
                    ASSERT_TRUE(refreshed_until([] { return pel::daemon_state() == pel::daemon_state_t::restarting; }));
                    EXPECT_EQ((seen_t{not_available, not_available, true, false}), seen());
                    const std::string second = make_folder(home.path + "/second", 2);
                    pel::start_scanning_pathes({second});
                    EXPECT_EQ(paths_t{second}, pel::scanning_pathes().get());
                    ASSERT_TRUE(held_start(home, 3));
                    start_by_hand(home, "HoldUntil =");
                    ASSERT_TRUE(refreshed_until([] { return records("Scanning finished") == 2; }));
                } else {
                    ASSERT_EQ(pel::daemon_state_t::starting, pel::daemon_state());
                    ASSERT_TRUE(held_start(home, 1));
                    start_by_hand(home, "HoldUntil =");
                    ASSERT_TRUE(refreshed_until([] { return records("Scanning finished") == 1; }));
                }
                // Opened by the refresh: the program's start is still under way.
                EXPECT_TRUE(pel::daemon_attempt_running());
                EXPECT_TRUE(pel::scanning_pathes().empty());
                EXPECT_EQ((seen_t{"", "", true, true}), seen());

                // That start is let through at last: it takes the place of the
                // daemon started by hand, and nothing is told of it.
                std::ofstream(gate).close();
                ASSERT_TRUE(run_until(settled));
                EXPECT_EQ(pel::daemon_state_t::active, pel::daemon_state());
                EXPECT_EQ(first_start_fails ? 1u : 0u, boxes.texts.size());
            },
            [] {
                fresh_bases();
                // Longer than any wait above: only the refresh can open the
                // gate meanwhile.
                setenv("KAVEX_TEST_DAEMON_START_MS", "60000", 1);
            }));
    }
}

// A daemon started by hand serves a scan while the program's own start of it
// does not end, and breaks off one of the scan's requests, answering on: the
// check that the scan asks for finds it answering without waiting for that
// start, and the file is sent again. The scan finishes with every file
// scanned; the program starts nothing meanwhile.
TEST(ScanGate, AScanThatLosesARequestWhileAStartDoesNotEndGoesOnWithTheDaemonThatAnswers) {
    engine_home_t home;
    const std::string gate = home.path + "/may-start";
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << gate << "\n";
    const std::string dir = make_folder(home.path + "/folder", 3);
    const std::string cut = dir + "/cut";
    std::ofstream(cut) << "nothing here";
    EXPECT_TRUE(app_passes(
        home.path, {"--scan", dir},
        [&] {
            ASSERT_TRUE(run_until([&] { return records(std::string(waits) + " " + dir) == 1; }));
            ASSERT_TRUE(held_start(home, 1));
            start_by_hand(home, "HoldUntil =\nCutScanFor = " + cut);
            auto ended = [] { return records("Scanning finished") + records(incomplete) > 0; };
            // The refresh opens the gate to the daemon started by hand; what
            // follows the broken request is the scan's own doing.
            ASSERT_TRUE(refreshed_until([&] { return pel::pel_scanner->is_active() || ended(); }));
            ASSERT_TRUE(run_until(ended));
            EXPECT_EQ(1u, records("Scanning finished"));
            EXPECT_EQ(0u, records(incomplete));
            EXPECT_EQ("4", std::string(gtk_label_get_text(GTK_LABEL(page("scanned_label")))));
            EXPECT_EQ(2u, occurrences(read_file(home.requests()), cut + std::string(1, '\0')));
            // The program's start is still held; it takes the place of the
            // daemon started by hand once let through.
            EXPECT_TRUE(pel::daemon_attempt_running());
            EXPECT_EQ(2u, lines_of(home.starts()));
            std::ofstream(gate).close();
            ASSERT_TRUE(run_until(settled));
            EXPECT_EQ(pel::daemon_state_t::active, pel::daemon_state());
        },
        [] {
            fresh_bases();
            // Far longer than the scan waits for a daemon it found gone: only
            // the daemon that answers can let the scan go on.
            setenv("KAVEX_TEST_DAEMON_START_MS", "600000", 1);
        }));
}

// The daemon that holds a running scan's requests goes while a daemon of
// the home started by hand takes its socket: the old one ends, is stopped
// (a daemon stuck) with the requests it took, or two are started at once.
// Each way, the scan has each fault checked once, sends its unanswered files
// to the daemon that answers now and finishes with every file scanned; the
// program starts nothing of its own.
TEST(ScanGate, AScanWhoseDaemonIsReplacedFinishesOnTheNewOne) {
    engine_home_t home({"DelayMs = 150"});
    const std::string die = home.path + "/die";
    // Daemons look for their end often: the old one ends soon after its
    // socket is taken.
    std::ofstream(home.kavex_ini(), std::ios::app) << "DieWhen = " << die << "\n";
    const int files = 12;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            // A stopped daemon cannot see its test end: it is killed at the
            // end, however the test ends.
            struct stopped_t {
                std::vector<pid_t> pids;
                ~stopped_t() {
                    for (const pid_t pid : pids)
                        ::kill(pid, SIGKILL);
                }
            } stopped;
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            // Every time the scanner has the daemon checked.
            std::atomic<std::size_t> checks{0};
            const boost::signals2::scoped_connection counted =
                pel::pel_scanner->daemon_unreachable.connect([&checks] { ++checks; });
            const struct {
                const char* name;
                std::size_t by_hand; // daemons started by hand, each a fault of the one before
                std::function<void()> replace;
            } rows[] = {
                {"the old daemon ends", 1, [&] { start_by_hand(home, ""); }},
                {"the old daemon is stopped with the requests it took", 1,
                 [&] {
                     pid_t pid = 0;
                     std::ifstream(pel::pel_main()->sc_conf()->daemon_pid_file) >> pid;
                     ASSERT_GT(pid, 0);
                     ASSERT_EQ(0, ::kill(pid, SIGSTOP));
                     stopped.pids.push_back(pid);
                     start_by_hand(home, "");
                 }},
                {"two daemons started at once", 2,
                 [&] {
                     // Both at once: one of them may find the socket taken
                     // by the other as it listens, and say so, as it would
                     // for a person; at least one starts.
                     std::string said[2];
                     int status[2] = {-1, -1};
                     std::thread other([&] { status[1] = started_by_hand(home, "", said[1]); });
                     status[0] = started_by_hand(home, "", said[0]);
                     other.join();
                     EXPECT_TRUE(status[0] == 0 || status[1] == 0) << said[0] << said[1];
                     for (int i : {0, 1}) {
                         if (status[i] != 0) {
                             EXPECT_NE(std::string::npos, said[i].find("Address already in use")) << said[i];
                         }
                     }
                 }},
            };
            std::size_t finished = 0;
            for (const auto& row : rows) {
                SCOPED_TRACE(row.name);
                const std::string dir = make_folder(home.path + "/" + std::to_string(finished), files);
                const std::size_t starts = lines_of(home.starts());
                checks = 0;
                pel::start_scanning_pathes({dir});
                ASSERT_TRUE(run_until([&] { return read_file(home.requests()).find(dir + "/") != std::string::npos; }));
                row.replace();
                ASSERT_TRUE(
                    run_until([&] { return records("Scanning finished") + records(incomplete) > finished; }, 60));
                ++finished;
                EXPECT_EQ(finished, records("Scanning finished"));
                EXPECT_EQ(0u, records(incomplete));
                EXPECT_EQ(std::to_string(files), gtk_label_get_text(GTK_LABEL(page("scanned_label"))));
                // One check per fault at most.
                EXPECT_LE(checks, row.by_hand);
                ASSERT_TRUE(run_until(settled));
                EXPECT_EQ(pel::daemon_state_t::active, pel::daemon_state());
                // Only the starts by hand.
                EXPECT_EQ(starts + row.by_hand, lines_of(home.starts()));
            }
        },
        fresh_bases));
}

// Scans that still wait for the daemon when the program ends are journaled
// as not scanned, naming their paths, in the journal kept at the end.
TEST(ScanGate, ScansStillWaitingAtTheEndAreJournaledAsNotScanned) {
    engine_home_t home;
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << home.path << "/never\n";
    const std::string dir = make_folder(home.path + "/folder", 1);
    const int status = run_app(
        home.path, {"--scan", dir},
        [&] {
            ASSERT_TRUE(run_until([&] { return records(std::string(waits) + " " + dir) == 1; }));
            pel::exit_program(0);
        },
        fresh_bases);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    const std::string journal = read_file(home.kavex_dir() + "/.journal");
    EXPECT_NE(std::string::npos, journal.find("Not scanned, the program ended first: " + dir)) << journal;
}

// In central-protection mode the administrator withdraws the scan right
// while a scan waits for the daemon: the scan is refused at once, naming its
// folder; Start is greyed with the reason beside it; cures from a threat
// pop-up and from the scan page are refused naming their file and why.
TEST(ScanGate, WithoutTheRightScansAndCuresAreRefusedNamingTheirPaths) {
    KxTestDir files;
    const std::string rights = files.file("rights");
    write_text(rights, "47=1");
    agent_test::agent_site_t site({"--status", "2", "0", "--rights-file", rights});
    engine_home_t home;
    std::ofstream(home.kavex_ini(), std::ios::app) << "HoldUntil = " << home.path << "/may-start\n";
    const std::string dir = make_folder(home.path + "/folder", 1);
    const std::string threat = home.path + "/threat.exe";
    std::ofstream(threat) << "head KAVEX-TEST-INFECTED tail";
    const std::string address = site.address();
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "-a", address, "--scan", dir},
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            ASSERT_TRUE(run_until([&] { return records(std::string(waits) + " " + dir) == 1; }));
            write_text(rights, "47=0");
            agent_test::event_peer_t(pel::pel_main()->subscriber()->get_addresses().at(0)).send({2});
            ASSERT_TRUE(run_until([&] { return records(blocked + " " + dir) == 1; }));
            EXPECT_TRUE(pel::scanning_pathes().empty());
            EXPECT_EQ((seen_t{"", blocked, false, true}), seen());
            for (const bool monitor : {true, false})
                pel_actions::cure(pel::file_result_t(threat, pel::file_result_t::src_monitor,
                                                     threat + " infected with Test.Kavex.Virus\n", 0,
                                                     kavex::ipc::action_status_nothing),
                                  monitor);
            EXPECT_TRUE(run_until([&] { return records("cannot cure " + threat + " - " + blocked) == 2; }));
            // The daemon comes up later: the refused scan does not run.
            std::ofstream(home.path + "/may-start").close();
            ASSERT_TRUE(run_until([] { return pel::daemon_state() == pel::daemon_state_t::active && settled(); }));
            EXPECT_FALSE(pel::pel_scanner->is_active());
        },
        [&] {
            fresh_bases();
            pel::set_agent_address_source([address] { return address; });
            pel::agent().update_rights();
        }));
    EXPECT_EQ(std::string::npos, read_file(home.requests()).find(dir));
    EXPECT_NE(std::string::npos, read_file(threat).find("KAVEX-TEST-INFECTED"));
}

} // namespace
