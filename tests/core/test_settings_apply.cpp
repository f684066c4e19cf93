// Apply in the running program as one store: every step that can fail
// before the files are in place (the engine's file, the monitor's, the main
// one, the agent in central-protection mode) leaves the three files, the
// schedules, the monitor and the window as they were; a schedule script
// that fails once the files are in place, or hangs until its bound stops
// it, is told, and the window shows what is in force. Each program in a child process of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/glade_xml.h"
#include "base/hung_processes.h"
#include "base/pel_io.h"
#include "core/main_window_handlers.h"
#include "journaled.h"
#include "pel_program.h"
#include "scanner/pel_scanner.h"
#include "settings_window_driver.h"
#include "windows/update_schedules.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// ---- the home ----------------------------------------------------------------

// Not the user's first start (no first-start schedule), fresh bases (no
// updater run), and settings that differ from every edit below.
void lay_out_settings(const std::string& home) {
    const std::string dir = home + "/.kavex";
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/.kavex-pel.started");
    std::ofstream(dir + "/kavex-pel.conf") << "#version: 2\nPlaySound = no\nAutoScan = no\nSchedule = 0 3 0\n"
                                           << "UpdateType = 0\nScannerActionJokes = report\n";
    std::ofstream(dir + "/kavex-warlin.conf", std::ios::app) << "ScanFileTimeout = 60\nActionJokes = report\n";
    ::mkdir((dir + "/bases").c_str(), 0700);
    std::ofstream(dir + "/bases/base001.vdb") << "bases";
    std::ofstream(dir + "/bases/timestamp") << time(nullptr) << "\n";
}

struct files_t {
    explicit files_t(const std::string& home)
        : engine(home + "/.kavex/kavex32.ini"),
          monitor(home + "/.kavex/kavex-warlin.conf"),
          main(home + "/.kavex/kavex-pel.conf"),
          calls(home + "/schedule-calls") {}
    std::string engine, monitor, main, calls;
};

// ---- the window as a person drives it ---------------------------------------

std::string shown_word(const char* name) {
    gchar* t = gtk_combo_box_get_active_text(GTK_COMBO_BOX(sw(name)));
    const std::string s = t ? t : "";
    g_free(t);
    return s;
}
void pick_word(const char* name, const std::string& word) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(sw(name)));
    const int n = gtk_tree_model_iter_n_children(model, nullptr);
    for (int i = 0; i < n; ++i) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(sw(name)), i);
        if (shown_word(name) == word)
            return;
    }
    ADD_FAILURE() << name << " offers no " << word;
}

// What the window shows of the settings the edits reach.
typedef std::map<std::string, std::string> shown_t;
shown_t shown() {
    return {{"monitor jokes", shown_word("warlin_jokes_combobox")},
            {"scanner jokes", shown_word("scanner_jokes_combobox")},
            {"play sounds", ticked("play_sound_checkbutton") ? "yes" : "no"},
            {"monitor time", std::to_string(number("warlin_maxtime_spinbutton"))},
            {"daily scan", ticked("schedule_autostart_checkbox") ? "yes" : "no"},
            {"scan hour", std::to_string(number("schedule_hour_spinbutton"))},
            {"updater every", ticked("every_radiobutton") ? std::to_string(number("every_spinbutton")) : "auto"}};
}

// The edits a person makes: Monitor › Jokes delete, Scanner › Jokes move,
// sounds on, the monitor's maximum time (which the engine's file follows),
// a daily scan at `hour`, and the updater every `hours` (when its page may
// be edited).
void edit(int minutes, int hour, int hours) {
    pick_word("warlin_jokes_combobox", "delete");
    pick_word("scanner_jokes_combobox", "move");
    tick("play_sound_checkbutton", true);
    set_number("warlin_maxtime_spinbutton", minutes);
    tick("schedule_autostart_checkbox", true);
    set_number("schedule_hour_spinbutton", hour);
    set_number("schedule_minute_spinbutton", 0);
    if (gtk_widget_is_sensitive(sw("every_radiobutton"))) {
        tick("every_radiobutton", true);
        set_number("every_spinbutton", hours);
        gtk_combo_box_set_active(GTK_COMBO_BOX(sw("every_combobox")), 1);
    }
}

// ---- files ------------------------------------------------------------------------

// A folder where a settings file belongs, the file kept aside.
void block(const std::string& path) {
    ASSERT_EQ(0, ::rename(path.c_str(), (path + ".kept").c_str()));
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
}
void unblock(const std::string& path) {
    ASSERT_EQ(0, ::rmdir(path.c_str()));
    ASSERT_EQ(0, ::rename((path + ".kept").c_str(), path.c_str()));
}
std::string text_of(const std::string& path) {
    struct stat st;
    const bool blocked = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return read_file(blocked ? path + ".kept" : path);
}
// The line of a key, or "" when the file has none.
std::string line_of(const std::string& text, const std::string& key) {
    const std::string::size_type at = text.find("\n" + key + " = ");
    if (at == std::string::npos)
        return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}
// Temporary files left beside the settings files.
int temporaries_in(const std::string& dir) {
    int n = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return -1;
    while (dirent* e = ::readdir(d))
        n += std::string(e->d_name).find(".tmp.") != std::string::npos;
    ::closedir(d);
    return n;
}

// ---- the table ----------------------------------------------------------------------

enum class fails_t { before_files, after_files };

struct step_t {
    const char* name;
    fails_t when;
    std::function<void(const files_t&)> fail; // sets the failure up
    std::function<void(const files_t&)> mend; // takes it away again
    // The window's settings the failing step leaves as they were (after the
    // files are in place), in the terms of shown().
    std::vector<std::string> kept;
    // Whether Apply's box tells the failure (the updater's schedule is told
    // in the journal), and a text the box holds after its first words.
    bool in_box;
    std::string box_says;
};

void fail_script(const char* script) {
    setenv("KAVEX_SCHEDULE_FAILING", script, 1);
    setenv("KAVEX_SCHEDULE_STATUS", "1", 1);
    setenv("KAVEX_SCHEDULE_ERROR", "crontab refused", 1);
}
void mend_scripts() {
    unsetenv("KAVEX_SCHEDULE_FAILING");
    unsetenv("KAVEX_SCHEDULE_STATUS");
    unsetenv("KAVEX_SCHEDULE_ERROR");
}

// The script hangs until its bound, shortened to 3 seconds (which the other
// script of the same Apply gets too), stops it.
std::string hung_file(const files_t& f) { return f.calls + ".hung"; }
void hang_script(const char* script, const files_t& f) {
    ::unlink(hung_file(f).c_str());
    setenv("KAVEX_SCHEDULE_HANG", script, 1);
    setenv("KAVEX_SCHEDULE_HANG_SECONDS", "20", 1);
    setenv("KAVEX_SCHEDULE_HUNG", hung_file(f).c_str(), 1);
    setenv("KAVEX_TEST_SCHEDULE_BOUND_MS", "3000", 1);
}
// And is gone with what it started.
void unhang_scripts(const files_t& f) {
    unsetenv("KAVEX_SCHEDULE_HANG");
    unsetenv("KAVEX_TEST_SCHEDULE_BOUND_MS");
    const std::vector<pid_t> pids = kavex_test::hung_pids(hung_file(f));
    EXPECT_EQ(2u, pids.size());
    EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived its bound";
    kavex_test::kill_hung(hung_file(f));
}
const std::string scripts = KAVEX_STAGING_ROOT "/opt/kavex/scripts/kavex-pel/";
std::string stopped(const char* script) {
    return scripts + script + " did not finish within 3 seconds and was stopped";
}

// Runs one row: the edits, a failing Apply, then Cancel and reopen.
void run_step(const step_t& step, const files_t& files, int row) {
    SCOPED_TRACE(step.name);
    const std::string engine_before = text_of(files.engine), monitor_before = text_of(files.monitor),
                      main_before = text_of(files.main), calls_before = read_file(files.calls);
    open_settings();
    const shown_t before = shown();
    const int minutes = 5 + row, hour = 12 + row, hours = 2 + row;
    edit(minutes, hour, hours);
    const shown_t edited = shown();
    step.fail(files);
    {
        const bool told_in_box = step.in_box;
        // The box is shown without holding the window, as Apply ends: it is
        // answered from the main loop. (An answer waiting for a box that
        // never comes would keep the loop from ever being idle.)
        std::unique_ptr<message_answer_t> message(told_in_box ? new message_answer_t : nullptr);
        click("apply_button");
        if (told_in_box) {
            EXPECT_TRUE(run_until([&] { return message->answered(); }, 30));
            EXPECT_EQ(0u, message->text.find("Cannot store settings - ")) << message->text;
            EXPECT_NE(std::string::npos, message->text.find(step.box_says)) << message->text;
        } else {
            EXPECT_EQ(nullptr, shown_window(is_message_dialog));
        }
    }
    // Failed before the files: the edits stay to be applied again; after:
    // the window shows what is in force, nothing left to apply.
    EXPECT_EQ(step.when == fails_t::before_files, apply_lit());
    step.mend(files);
    // With KAVEX_SHOTS_DIR set, the window as it is left is photographed
    // there, to be looked at.
    if (const char* shots = std::getenv("KAVEX_SHOTS_DIR")) {
        // The page of the scheduled scan, in every notebook above it.
        GtkWidget* child = sw("schedule_autostart_checkbox");
        for (GtkWidget* parent = gtk_widget_get_parent(child); parent; parent = gtk_widget_get_parent(child)) {
            if (GTK_IS_NOTEBOOK(parent))
                gtk_notebook_set_current_page(GTK_NOTEBOOK(parent), gtk_notebook_page_num(GTK_NOTEBOOK(parent), child));
            child = parent;
        }
        while (gtk_events_pending())
            gtk_main_iteration();
        gdk_display_sync(gdk_display_get_default());
        const std::string cmd =
            "import -window root '" + std::string(shots) + "/apply-" + std::to_string(row) + ".png'";
        // Its status may go to the program's child reaper.
        const int ignored = std::system(cmd.c_str());
        (void)ignored;
    }

    click("cancel_button");
    open_settings();
    shown_t expected = edited;
    if (step.when == fails_t::before_files)
        expected = before;
    for (const std::string& kept : step.kept)
        expected[kept] = before.at(kept);
    EXPECT_EQ(expected, shown());
    click("cancel_button");

    const std::string engine = text_of(files.engine), monitor = text_of(files.monitor), main = text_of(files.main);
    EXPECT_EQ(0, temporaries_in(files.main.substr(0, files.main.rfind('/'))));
    if (step.when == fails_t::before_files) {
        EXPECT_EQ(engine_before, engine);
        EXPECT_EQ(monitor_before, monitor);
        EXPECT_EQ(main_before, main);
        EXPECT_EQ(calls_before, read_file(files.calls));
        return;
    }
    // In force: every edit but those of the failing script.
    EXPECT_EQ("FileTimeout = " + std::to_string(minutes * 60), line_of(engine, "FileTimeout"));
    EXPECT_EQ("ScanFileTimeout = " + std::to_string(minutes), line_of(monitor, "ScanFileTimeout"));
    EXPECT_EQ("ActionJokes = truncate", line_of(monitor, "ActionJokes"));
    EXPECT_EQ("ScannerActionJokes = move", line_of(main, "ScannerActionJokes"));
    EXPECT_EQ("PlaySound = yes", line_of(main, "PlaySound"));
    const bool scan_kept = std::count(step.kept.begin(), step.kept.end(), "daily scan") > 0;
    EXPECT_EQ(scan_kept ? line_of(main_before, "AutoScan") : "AutoScan = yes", line_of(main, "AutoScan"));
    const bool updater_kept = std::count(step.kept.begin(), step.kept.end(), "updater every") > 0;
    EXPECT_EQ(updater_kept ? line_of(main_before, "UpdateType") : "UpdateType = 1", line_of(main, "UpdateType"));
    // Both scripts were called once, with the edited values.
    EXPECT_EQ(calls_before + "update-system-crontab.sh\n" + std::to_string(pel::machine_updater_slot().minute) +
                  "\n*/" + std::to_string(hours) + "\n*\n*\n*\n" + "update-crontab.sh\n0\n" + std::to_string(hour) +
                  "\n",
              read_file(files.calls));
}

const step_t engine_file = {"engine file",
                            fails_t::before_files,
                            [](const files_t& f) { block(f.engine); },
                            [](const files_t& f) { unblock(f.engine); },
                            {},
                            true,
                            ""};
const step_t monitor_file = {"monitor file",
                             fails_t::before_files,
                             [](const files_t& f) { block(f.monitor); },
                             [](const files_t& f) { unblock(f.monitor); },
                             {},
                             true,
                             ""};
const step_t main_file = {"main file",
                          fails_t::before_files,
                          [](const files_t& f) { block(f.main); },
                          [](const files_t& f) { unblock(f.main); },
                          {},
                          true,
                          ""};

// Standalone: the three files and the two schedule scripts, failing or
// hanging until their bound. The monitor reloads once for each Apply whose
// files reached their place.
TEST(SettingsApply, AFailingStepChangesNothingOrLeavesWhatIsInForce) {
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    lay_out_settings(home.path);
    const files_t files(home.path);
    const std::vector<step_t> steps = {
        engine_file,
        monitor_file,
        main_file,
        {"scan schedule",
         fails_t::after_files,
         [](const files_t&) { fail_script("update-crontab.sh"); },
         [](const files_t&) { mend_scripts(); },
         {"daily scan", "scan hour"},
         true,
         "crontab refused"},
        {"update schedule",
         fails_t::after_files,
         [](const files_t&) { fail_script("update-system-crontab.sh"); },
         [](const files_t&) { mend_scripts(); },
         {"updater every"},
         false,
         ""},
        {"scan schedule hangs",
         fails_t::after_files,
         [](const files_t& f) { hang_script("update-crontab.sh", f); },
         [](const files_t& f) { unhang_scripts(f); },
         {"daily scan", "scan hour"},
         true,
         stopped("update-crontab.sh")},
        {"update schedule hangs",
         fails_t::after_files,
         [](const files_t& f) { hang_script("update-system-crontab.sh", f); },
         [](const files_t& f) { unhang_scripts(f); },
         {"updater every"},
         false,
         ""},
    };
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            // The scanning daemon reads the engine's file as it starts: it is
            // up before that file is blocked.
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            for (std::size_t row = 0; row < steps.size(); ++row)
                run_step(steps[row], files, static_cast<int>(row));
            EXPECT_TRUE(journaled(pel::notify::errors, "Pelmora", "Cannot store updater settings - crontab refused"));
            EXPECT_TRUE(journaled(pel::notify::errors, "Pelmora",
                                  "Cannot store updater settings - " + stopped("update-system-crontab.sh")));
        },
        [&files] { setenv("KAVEX_SCHEDULE_LOG", files.calls.c_str(), 1); }));
    const std::vector<std::string> received = home.received();
    EXPECT_EQ(4, std::count(received.begin(), received.end(), "reload"));
}

// Central protection: the agent is asked only once every file is ready, and
// a refusal puts none of them in place.
TEST(SettingsApply, InCentralProtectionTheAgentIsAskedBeforeAnyFileChanges) {
    agent_test::agent_site_t site({"--refuse-first", "0x200E", "1"});
    quiet_home_t home;
    lay_out_settings(home.path);
    const files_t files(home.path);
    const step_t agent = {"the agent", fails_t::before_files, [](const files_t&) {}, [](const files_t&) {}, {}, true,
                          ""};
    EXPECT_TRUE(app_passes(
        home.path, {"-e", "--tray", "-a", site.address()},
        [&] {
            ASSERT_TRUE(pel::agent()->get_es_mode());
            // The agent's settings, read again once subscribed, refill the
            // window: that is over before the edits begin.
            ASSERT_TRUE(run_until([] { return pel::pel_main()->subscriber()->is_subscribed(); }));
            bool passed = false;
            pel::pel_io->post([&passed] { passed = true; }, 0);
            ASSERT_TRUE(run_until([&passed] { return passed; }));
            run_step(monitor_file, files, 0);
            // A file that could not be made ready asks nothing of the agent.
            EXPECT_TRUE(agent_test::requests_of(site.record, 0x200E).empty());
            run_step(agent, files, 1);
            // The monitor's request, refused: the main file's was never sent.
            EXPECT_EQ(1u, agent_test::requests_of(site.record, 0x200E).size());
        },
        [&files] { setenv("KAVEX_SCHEDULE_LOG", files.calls.c_str(), 1); }));
}

} // namespace
