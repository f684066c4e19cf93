// What the program learns reaches its files while it runs, not only at a
// normal exit: the program makes its changes, is given the time its stores
// take, is killed with SIGKILL in the middle of a write, and shows
// everything but what that write held again at its next start, which removes
// what the stores the kill cut short left. A normal end journals the scan it
// cuts short, and every record of the end has its time; it stores the latest
// state past a write of an earlier one still under way. A Clear stores at
// once, and no write of the state before it lands after it. Each run in a
// child process of its own (see app_child.h), against the stand-in daemon.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/state_writer.h"
#include "base/state_writer_hold.h"
#include "base/store_soon.h"
#include "base/xml_form.h"
#include "conf/pel_conf.h"
#include "core/start_scanning_pathes.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "journaled.h"
#include "pel_program.h"
#include "program_socket.h"
#include "scanner/pel_scanner.h"
#include "scanner/pel_scanner_slots.h"
#include "scanner/scan_page.h"
#include "threat_popup.h"
#include "threats/results.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using engine_test::engine_home_t;
using pel_test::read_file;

enum { col_name = 1, col_action = 4 };

// The stand-in daemon; no monitor (its sockets lead nowhere), whose settings
// ask the user about infected files; not a first start, with fresh bases.
struct kept_home_t : engine_home_t {
    kept_home_t() {
        std::ofstream(kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
    }
    std::string folder(const std::string& name, const std::map<std::string, std::string>& files) const {
        const std::string dir = path + "/" + name;
        ::mkdir(dir.c_str(), 0700);
        for (const auto& f : files)
            std::ofstream(dir + "/" + f.first) << f.second;
        return dir;
    }
};

void fresh_bases() { write_bases_stamp(0); }

// The temporary files beside `file` in its folder (the new text of a write
// not put in place), by name.
std::vector<std::string> asides_of(const std::string& file) {
    const std::string::size_type slash = file.rfind('/');
    const std::string dir = file.substr(0, slash);
    const std::string stem = file.substr(slash + 1) + ".tmp.";
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name).compare(0, stem.size(), stem) == 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// What the write held beside `file` is to put in place.
std::string aside_text(const std::string& file) {
    const std::vector<std::string> names = asides_of(file);
    return names.size() == 1 ? read_file(file.substr(0, file.rfind('/') + 1) + names[0])
                             : "(" + std::to_string(names.size()) + " temporary files)";
}

// Every change so far is in its file. The writer's end of a write wakes no
// main loop; run_until looks again on its own.
bool all_stored() {
    return run_until([] { return pel::store_soon_t::all_stored(); });
}

GtkWidget* results_view() { return pel::pel_main()->component("Results")->get_widget("results_treeview"); }
GtkWidget* scan_view() { return pel::pel_main()->component("Scanner Panel")->get_widget("results_treeview"); }

// The Action text of the path's one top-level row: "(no row)" without one,
// "(N rows)" with several.
std::string action_of(GtkWidget* view, const std::string& path) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    std::vector<std::string> actions;
    kavex_test::each_row(model, [&](GtkTreeIter* row) {
        if (kavex_test::cell_text(model, row, col_name) == path)
            actions.push_back(kavex_test::cell_text(model, row, col_action));
    });
    if (actions.empty())
        return "(no row)";
    if (actions.size() > 1)
        return "(" + std::to_string(actions.size()) + " rows)";
    return actions[0];
}

// The time of the journal's record; -1 when there is none.
std::time_t journal_time(pel::notify::notify_type type, const std::string& component, const std::string& text) {
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.type == type && m.component == component && m.text == text)
            return m.time;
    return -1;
}

// The numbers of both statistics panels, as shown, one "name number" a line.
std::string panel_numbers() {
    pel::pel_main()->results()->increment_scanner_scanned(0);
    std::string text;
    const char* const results[] = {"scanned_scanner", "scanned_warlin", "scanned_total", "infected",
                                   "malicious",       "suspicious",     "threats",       "cured"};
    for (const char* name : results)
        text += std::string("results ") + name + " " +
                gtk_label_get_text(
                    GTK_LABEL(pel::pel_main()->component("Results")->get_widget(std::string(name) + "_label"))) +
                "\n";
    const char* const scan[] = {"scanned", "skipped", "threats", "cured", "infected", "malicious", "suspicious"};
    for (const char* name : scan)
        text += std::string("scan ") + name + " " +
                gtk_label_get_text(
                    GTK_LABEL(pel::pel_main()->component("Scanner Panel")->get_widget(std::string(name) + "_label"))) +
                "\n";
    return text;
}

// Lets the first `free` reports of the scanner through and holds the thread
// of every later one for the rest of the run, after the pages' hand-over has
// taken it: the scan cannot end.
struct report_gate_t {
    explicit report_gate_t(int free) : left(free) {}
    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        if (left > 0) {
            --left;
            return;
        }
        never.wait(lock, [] { return false; });
    }
    std::mutex mutex;
    std::condition_variable never;
    int left;
};

bool scanner_ready() {
    if (!run_until([] { return pel::pel_scanner->enabled(); }))
        return false;
    pel::pel_scanner->set_es_rights(true);
    return true;
}

// A scan of `paths` that stays running once both of its reports reached the
// pages.
void start_held_scan(const std::vector<std::string>& paths, bool automatic) {
    ASSERT_TRUE(scanner_ready()) << "the daemon never came up";
    const auto gate = std::make_shared<report_gate_t>(1);
    pel::pel_scanner->result_report.connect([gate](const std::string&, const std::vector<std::string>&, bool,
                                                   const pel::scanned_file_t&) { gate->pass(); });
    const bool no = false;
    pel::pel_scanner->scan(paths, automatic, {}, no, 0, 0);
}

struct kept_t {
    std::string home;
    std::time_t started;
    std::string finished_folder, finished_threat, monitor_threat, running_infected, running_suspect;
    std::string message = "Warlin Guard was restarted";
    // Its write is under way when the kill comes.
    std::string cut_short = "Told while the journal was being written";
};

struct kept_case_t {
    const char* name;
    // In the first run: the change, once it has reached the GTK thread.
    std::function<void(const kept_t&)> make;
    // In the run after the kill: what the pages and the journal show of it.
    std::function<void(const kept_t&)> shown;
};

const std::vector<kept_case_t>& kept_cases() {
    static const std::vector<kept_case_t> cases = {
        {"a scan with a threat",
         [](const kept_t& k) {
             ASSERT_TRUE(scanner_ready()) << "the daemon never came up";
             const bool no = false;
             pel::pel_scanner->scan({k.finished_folder}, no, {}, no, 0, 0);
             ASSERT_TRUE(journaled(pel::notify::scanning_finished, "Scanner", "Scanning finished"));
         },
         [](const kept_t& k) {
             EXPECT_EQ("", action_of(scan_view(), k.finished_threat));
             EXPECT_EQ("", action_of(results_view(), k.finished_threat));
             EXPECT_GE(journal_time(pel::notify::scanning_finished, "Scanner", "Scanning finished"), k.started);
         }},
        {"a monitor threat left unanswered",
         [](const kept_t& k) {
             ASSERT_EQ("no reply", notify(k.monitor_threat, "1"));
             ASSERT_TRUE(popup_for(k.monitor_threat));
         },
         [](const kept_t& k) {
             EXPECT_EQ("", action_of(results_view(), k.monitor_threat));
             EXPECT_GE(journal_time(pel::notify::info, "Warlin Guard", k.monitor_threat + " - infected with EICAR"),
                       k.started);
         }},
        {"a journal-only event",
         [](const kept_t& k) {
             ASSERT_EQ("no reply", warlin_test::send_command({"--send-message", "local:" + pel::values::pel_socket(),
                                                              "Warlin Guard", "%s was restarted", "Warlin Guard"}));
             ASSERT_TRUE(journaled(pel::notify::important_message, "Warlin Guard", k.message));
         },
         [](const kept_t& k) {
             EXPECT_GE(journal_time(pel::notify::important_message, "Warlin Guard", k.message), k.started);
         }},
        {"a scan running at the end",
         [](const kept_t& k) {
             // Infected files are moved as they are found; suspicious ones
             // wait for the user.
             pel::pel_main()->conf()->ScannerInfectedFiles = "move";
             pel::pel_main()->conf()->ScannerSuspiciousFiles = "report";
             start_held_scan({k.running_infected, k.running_suspect}, true);
             ASSERT_TRUE(journaled(pel::notify::info, "Scanner", k.running_infected + " - moved to Quarantine"));
             ASSERT_TRUE(run_until([&] { return action_of(scan_view(), k.running_suspect) == ""; }));
             // The page counts the suspicious file once its refresh has run,
             // which a busy machine may leave for later than the row.
             ASSERT_TRUE(run_until([] {
                 return std::string(gtk_label_get_text(GTK_LABEL(
                            pel::pel_main()->component("Scanner Panel")->get_widget("suspicious_label")))) == "1";
             }));
             EXPECT_TRUE(pel::pel_scanner->is_active());
         },
         [](const kept_t& k) {
             EXPECT_EQ("moved", action_of(scan_view(), k.running_infected));
             EXPECT_EQ("", action_of(scan_view(), k.running_suspect));
             EXPECT_EQ("moved", action_of(results_view(), k.running_infected));
             EXPECT_EQ("", action_of(results_view(), k.running_suspect));
             // The page's heading says how the scan went: the program ended
             // first; its numbers are those of the scan (below).
             EXPECT_EQ("Scanning did not complete: the program ended first.\nThreats have been detected.",
                       std::string(gtk_label_get_text(GTK_LABEL(
                           pel::pel_main()->component("Scanner Panel")->get_widget("results_status_label")))));
             EXPECT_GE(journal_time(pel::notify::info, "Scanner", k.running_infected + " - moved to Quarantine"),
                       k.started);
         }},
    };
    return cases;
}

} // namespace

TEST(AbruptEnd, WhatTheProgramLearnedIsShownAfterAKill) {
    kept_home_t home;
    kept_t k;
    k.home = home.path;
    k.started = std::time(nullptr);
    k.finished_folder = home.folder("finished", {{"threat.com", "KAVEX-TEST-INFECTED"}});
    k.finished_threat = k.finished_folder + "/threat.com";
    k.monitor_threat = home.path + "/monitored.com";
    std::ofstream(k.monitor_threat) << "virus";
    const std::string running =
        home.folder("running", {{"infected.com", "KAVEX-TEST-INFECTED"}, {"suspect.com", "KAVEX-TEST-PROBABLY"}});
    k.running_infected = running + "/infected.com";
    k.running_suspect = running + "/suspect.com";
    const std::string numbers_file = home.path + "/numbers-before";

    const int status = run_app(
        home.path, {"--tray"},
        [&] {
            for (const kept_case_t& c : kept_cases()) {
                SCOPED_TRACE(c.name);
                c.make(k);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
            // The bound: every change handed over, and every store it armed
            // has run.
            ASSERT_TRUE(run_until([] { return pel_scanner_slots::waiting() == 0 && pel::store_soon_t::all_stored(); }));
            std::ofstream(numbers_file) << panel_numbers();
            // A record whose write the kill cuts short, its new text synced
            // beside the file and not renamed over it yet.
            const std::string journal_file = pel::values::kavex_dir() + "/.journal";
            kavex_test::state_writer_hold_t hold(pel::state_writer(), journal_file);
            pel::journal()->mess(pel::notify::info, "Pelmora", k.cut_short);
            ASSERT_TRUE(run_until([&] { return hold.is_held(); }));
            EXPECT_NE(std::string::npos, aside_text(journal_file).find(k.cut_short));
            EXPECT_EQ(std::string::npos, read_file(journal_file).find(k.cut_short));
            std::fflush(nullptr);
            ::kill(::getpid(), SIGKILL);
            run_until([] { return false; });
        },
        fresh_bases);
    ASSERT_EQ(-1000 - SIGKILL, pel_test::exit_code(status)) << "the first run did not get as far as its kill";
    ASSERT_EQ(1u, asides_of(home.kavex_dir() + "/.journal").size()) << "the kill came in the middle of a write";

    // What a kill in the middle of a store leaves: the temporary files of
    // the program's own files go at the next start; another program's, and
    // a link, stay.
    const std::string dir = home.kavex_dir();
    const std::string outside = home.path + "/outside";
    std::ofstream(outside) << "not the program's";
    for (const char* name : {".results.tmp.Ab12Cd", "kavex32.ini.tmp.Q9w8E7", ".kavex-pel.conf.agent-keys.tmp.x1Y2z3",
                             ".warlin_stats.tmp.Ab12Cd"})
        std::ofstream(dir + "/" + name) << "half a store";
    ASSERT_EQ(0, ::symlink(outside.c_str(), (dir + "/.journal.tmp.Link00").c_str()));

    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        for (const kept_case_t& c : kept_cases()) {
            SCOPED_TRACE(c.name);
            c.shown(k);
        }
        {
            SCOPED_TRACE("the statistics of both pages");
            EXPECT_EQ(read_file(numbers_file), panel_numbers());
        }
        {
            SCOPED_TRACE("the write the kill cut short: the journal is the one before it");
            EXPECT_EQ(-1, journal_time(pel::notify::info, "Pelmora", k.cut_short));
            EXPECT_EQ(std::vector<std::string>{".journal.tmp.Link00"}, asides_of(dir + "/.journal"));
        }
        SCOPED_TRACE("the stores cut short");
        EXPECT_FALSE(pel_test::exists(dir + "/.results.tmp.Ab12Cd"));
        EXPECT_FALSE(pel_test::exists(dir + "/kavex32.ini.tmp.Q9w8E7"));
        EXPECT_FALSE(pel_test::exists(dir + "/.kavex-pel.conf.agent-keys.tmp.x1Y2z3"));
        EXPECT_TRUE(pel_test::exists(dir + "/.warlin_stats.tmp.Ab12Cd"));
        EXPECT_TRUE(pel_test::exists(dir + "/.journal.tmp.Link00"));
        EXPECT_EQ("not the program's", read_file(outside));
    }));
}

namespace {

struct end_case_t {
    const char* name;
    // Ends the program on the GTK thread; does not return.
    std::function<void()> end;
    int status;
};

void PrintTo(const end_case_t& c, std::ostream* os) { *os << c.name; }

class NormalEnd : public ::testing::TestWithParam<end_case_t> {};

} // namespace

// The scan that runs when the program ends is journaled as terminated with
// its paths, the scans that wait as not scanned with theirs, both with the
// time of the end; the records on their way are kept too.
TEST_P(NormalEnd, JournalsTheScanItCutsShortWithTheTimeOfTheEnd) {
    const end_case_t& c = GetParam();
    kept_home_t home;
    const std::string running =
        home.folder("running", {{"infected.com", "KAVEX-TEST-INFECTED"}, {"suspect.com", "KAVEX-TEST-PROBABLY"}});
    const std::string waiting = home.folder("waiting", {{"clean", "nothing here"}});
    const std::time_t started = std::time(nullptr);
    const int status = run_app(
        home.path, {"--tray"},
        [&] {
            start_held_scan({running}, false);
            ASSERT_TRUE(run_until([&] {
                return action_of(scan_view(), running + "/suspect.com") == "" ||
                       action_of(scan_view(), running + "/infected.com") == "";
            }));
            // Offered at the end of the running scan, which never comes.
            pel::start_scanning_pathes({waiting});
            c.end();
            run_until([] { return false; });
            ADD_FAILURE() << "the program did not end";
        },
        fresh_bases);
    EXPECT_EQ(c.status, pel_test::exit_code(status));

    pel::journal_t journal(home.kavex_dir() + "/.journal");
    std::map<std::string, std::time_t> times;
    for (const pel::message_t& m : journal.get_messages())
        if (m.type == pel::notify::errors && m.component == "Scanner")
            times[m.text] = m.time;
    const std::string terminated = "Scanning terminated, the program ended first: " + running;
    const std::string not_scanned = "Not scanned, the program ended first: " + waiting;
    ASSERT_TRUE(times.count(terminated)) << read_file(home.kavex_dir() + "/.journal");
    ASSERT_TRUE(times.count(not_scanned)) << read_file(home.kavex_dir() + "/.journal");
    EXPECT_GE(times[terminated], started);
    EXPECT_GE(times[not_scanned], started);
}

// The end stores the latest state although a write of an earlier one is
// under way: the earlier write lands first, the end's after it, and the
// program ends once the end's is in place.
TEST_P(NormalEnd, StoresTheLatestStatePastAWriteOfAnEarlierOneUnderWay) {
    const end_case_t& c = GetParam();
    kept_home_t home;
    const std::string file = home.kavex_dir() + "/.results";
    const std::string earlier = home.path + "/earlier.com", latest = home.path + "/latest.com";
    const int status = run_app(
        home.path, {"--tray"},
        [&] {
            ASSERT_TRUE(all_stored());
            // Released as soon as the end's store of the file comes.
            kavex_test::state_writer_hold_t hold(pel::state_writer(), file, true);
            pel::pel_main()->results()->add(pel::file_result_t(earlier, pel::file_result_t::src_scanner,
                                                               earlier + " infected with EICAR\n", std::time(nullptr),
                                                               kavex::ipc::action_status_nothing));
            ASSERT_TRUE(run_until([&] { return hold.is_held(); }));
            EXPECT_NE(std::string::npos, aside_text(file).find(earlier));
            pel::pel_main()->results()->add(pel::file_result_t(latest, pel::file_result_t::src_scanner,
                                                               latest + " infected with EICAR\n", std::time(nullptr),
                                                               kavex::ipc::action_status_nothing));
            c.end();
            run_until([] { return false; });
            ADD_FAILURE() << "the program did not end";
        },
        fresh_bases);
    EXPECT_EQ(c.status, pel_test::exit_code(status));
    const std::string kept = read_file(file);
    EXPECT_NE(std::string::npos, kept.find(earlier)) << kept;
    EXPECT_NE(std::string::npos, kept.find(latest)) << kept;
    EXPECT_TRUE(asides_of(file).empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, NormalEnd,
                         ::testing::Values(end_case_t{"Sigterm", [] { ::kill(::getpid(), SIGTERM); }, SIGTERM},
                                           end_case_t{"TheUsersQuit", [] { pel::pel_main_t::quit(nullptr, nullptr); },
                                                      0}),
                         [](const ::testing::TestParamInfo<end_case_t>& info) { return info.param.name; });

namespace {

struct clear_case_t {
    const char* name;
    // The file, in the per-user folder.
    const char* file;
    // Makes the state the clear drops, which the file holds as `dropped`,
    // and returns once it is made (its store armed).
    std::function<void(const std::string& dropped)> make;
    std::function<void()> clear;
};

GtkWidget* journal_widget(const char* name) {
    return pel::pel_main()->component("Journal")->xml_form()->xml()->get(name);
}

pel::file_result_t threat(const std::string& path, kavex::ipc::action_status_t status) {
    return pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with EICAR\n",
                              std::time(nullptr), status);
}

} // namespace

// A Clear writes the emptied file at once, although the store of the state
// before it is being written: that write lands first, the clear's after it,
// and the clear returns once its own is in place; nothing of the dropped
// state comes back later.
TEST(Clear, StoresAtOnceAndNoWriteOfTheStateBeforeItLandsAfterIt) {
    const std::vector<clear_case_t> cases = {
        {"the Results page", ".results",
         [](const std::string& dropped) {
             pel::pel_main()->results()->add(threat(dropped, kavex::ipc::action_status_nothing));
         },
         [] {
             pel::pel_main()->switch_component("Results");
             gtk_button_clicked(GTK_BUTTON(pel::pel_main()->component("Results")->get_widget("clear_button")));
         }},
        // Dealt with, so that the new scan asks nothing.
        {"a new scan", ".sc_results",
         [](const std::string& dropped) {
             pel::pel_main()->sc_results()->add(threat(dropped, kavex::ipc::action_status_moved));
         },
         [] {
             pel::pel_main()->switch_component("Scanner Panel");
             gtk_button_clicked(
                 GTK_BUTTON(pel::pel_main()->component("Scanner Panel")->get_widget("new_scanning_button")));
         }},
        {"the journal window", ".journal",
         [](const std::string& dropped) {
             pel::journal()->mess(pel::notify::info, "Pelmora", dropped);
             ASSERT_TRUE(journaled(pel::notify::info, "Pelmora", dropped));
         },
         [] {
             pel::pel_main()->switch_component("Journal");
             gtk_button_clicked(GTK_BUTTON(journal_widget("clear_button")));
         }},
    };
    kept_home_t home;
    EXPECT_TRUE(app_passes(
        home.path, {"--tray"},
        [&] {
            const auto dropped_by = [&home](const clear_case_t& c) { return home.path + "/dropped by " + c.name; };
            for (const clear_case_t& c : cases)
                c.make(dropped_by(c));
            ASSERT_TRUE(all_stored());
            for (const clear_case_t& c : cases) {
                SCOPED_TRACE(c.name);
                const std::string file = pel::values::kavex_dir() + "/" + c.file;
                const std::string dropped = dropped_by(c);
                const std::string also = dropped + ", later";
                ASSERT_NE(std::string::npos, read_file(file).find(dropped));
                // Released as soon as the clear's store of the file comes.
                kavex_test::state_writer_hold_t hold(pel::state_writer(), file, true);
                c.make(also);
                ASSERT_TRUE(run_until([&] { return hold.is_held(); }));
                ASSERT_NE(std::string::npos, aside_text(file).find(also));
                c.clear();
                const std::string cleared = read_file(file);
                EXPECT_EQ(std::string::npos, cleared.find(dropped)) << "not stored at once";
                // A list's counts go with it.
                if (c.file != std::string(".journal")) {
                    EXPECT_EQ(std::string::npos, read_file(file + "_stats").find(dropped))
                        << "the counts not stored at once";
                }
                hold.release();
                ASSERT_TRUE(all_stored());
                const std::string after = read_file(file);
                EXPECT_EQ(std::string::npos, after.find(dropped)) << "the state before came back";
                EXPECT_EQ(std::string::npos, after.find(also)) << "the state before came back";
                EXPECT_TRUE(asides_of(file).empty());
            }
        },
        fresh_bases));
}
