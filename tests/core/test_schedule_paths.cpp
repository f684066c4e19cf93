// The schedules in the running program. The updater's period as the window
// chooses it reaches its script once per period, or is refused in the
// window; and every path that stores the settings the schedule scripts
// follow (Apply, the agent's values read again, the start in central
// protection mode, a restart after a change or a kill) calls the script of
// what changed, once, and no script when nothing did: the window, the file
// and cron hold the same schedule. The stand-in scripts record their calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_events_support.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/hung_processes.h"
#include "base/dialog_answer.h"
#include "base/glade_xml.h"
#include "base/pel_io.h"
#include "conf/pel_conf.h"
#include "core/main_window_handlers.h"
#include "journal/journal.h"
#include "pel_program.h"
#include "schedule_record.h"
#include "settings_window_driver.h"
#include "windows/update_schedules.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// Not the first start, fresh bases, and the schedules of its settings
// installed: the scripts were given what the file says.
struct schedule_home_t : quiet_home_t {
    explicit schedule_home_t(const std::string& main_conf) {
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\n" << main_conf;
        ::mkdir((kavex_dir() + "/bases").c_str(), 0700);
        std::ofstream(kavex_dir() + "/bases/base001.vdb") << "bases";
        std::ofstream(kavex_dir() + "/bases/timestamp") << time(nullptr) << "\n";
        write_schedule_record(kavex_dir());
    }
    std::string calls() const { return path + "/schedule-calls"; }
    std::string main_conf() const { return kavex_dir() + "/kavex-pel.conf"; }
};

std::function<void()> recording_schedules(const std::string& calls) {
    return [calls] { setenv("KAVEX_SCHEDULE_LOG", calls.c_str(), 1); };
}

// ---- the window ------------------------------------------------------------------

// The four settings the scripts follow, as one line: the scan's time, the
// updater's mode and period in minutes.
std::string four(bool auto_scan, int hour, int minute, int mode, int minutes) {
    std::string line = auto_scan ? "scan at " + std::to_string(hour) + ":" + std::to_string(minute) : "no scan";
    line += mode == 1 ? ", updater every " + std::to_string(minutes) : mode == 0 ? ", updater auto" : ", no updater";
    return line;
}
std::string four(const pel::pel_conf_t& conf) {
    int day = 0, hour = 0, minute = 0;
    pel::parse_schedule(conf.Schedule, day, hour, minute);
    pel::clamp_scan_time(hour, minute);
    return four(conf.AutoScan, hour, minute, conf.UpdateType, conf.UpdateTimeout);
}
// What the window shows.
std::string shown() {
    const int per_unit[] = {1, 60, 1440, 10080};
    const int unit = gtk_combo_box_get_active(GTK_COMBO_BOX(sw("every_combobox")));
    const int mode = ticked("every_radiobutton") ? 1 : ticked("auto_radiobutton") ? 0 : -1;
    return four(ticked("schedule_autostart_checkbox"), number("schedule_hour_spinbutton"),
                number("schedule_minute_spinbutton"), mode,
                unit < 0 ? -1 : number("every_spinbutton") * per_unit[unit]);
}
// What the program holds, and what the file holds.
std::string held() { return four(*pel::pel_main()->conf()); }
std::string stored(const std::string& path) {
    pel::pel_conf_t conf;
    conf.init_config(path);
    return four(conf);
}

// The calls the scripts recorded after `mark` (what the file held before).
std::string calls_after(const std::string& calls, const std::string& mark) {
    const std::string now = read_file(calls);
    if (now.compare(0, mark.size(), mark) != 0)
        return "<the record lost its start: " + now + ">";
    return now.substr(mark.size());
}
std::string call(const char* script, const std::vector<std::string>& fields) {
    std::string text = std::string(script) + "\n";
    for (const std::string& f : fields)
        text += f + "\n";
    return text;
}
const char* const updater = "update-system-crontab.sh";
const char* const scan = "update-crontab.sh";

// Runs the main loop until a job posted now has run.
bool queue_passed() {
    bool ran = false;
    pel::pel_io->post([&ran] { ran = true; }, 0);
    return run_until([&] { return ran; });
}

// Whether the journal has an error of the program's by now: its records
// come through the job queue.
bool journal_has(const std::string& text) {
    queue_passed();
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.type == pel::notify::errors && m.component == "Pelmora" && m.text == text)
            return true;
    return false;
}

// ---- the updater's period in the window --------------------------------------------

struct period_row_t {
    const char* name;
    const char* radio;
    int count;
    int unit; // 0 minutes, 1 hours, 2 days, 3 weeks
    // The script's fields; `refused` instead when the window refuses.
    std::vector<std::string> fields;
    int refused_minutes;
};

TEST(SchedulePaths, TheUpdaterRunsOncePerPeriodTheWindowChoosesOrTheWindowRefusesIt) {
    schedule_home_t home("UpdateType = 0\n");
    const std::string calls = home.calls(), main_conf = home.main_conf();
    const pel::updater_slot_t slot = pel::machine_updater_slot();
    const std::string m = std::to_string(slot.minute), h = std::to_string(slot.hour), d = std::to_string(slot.day);
    const std::vector<period_row_t> rows = {
        {"15 minutes", "every_radiobutton", 15, 0, {"*/15", "*", "*", "*", "*"}, 0},
        {"0 minutes is not offered: 1 minute", "every_radiobutton", 0, 0, {"*/1", "*", "*", "*", "*"}, 0},
        {"59 minutes", "every_radiobutton", 59, 0, {"*/59", "*", "*", "*", "*"}, 0},
        {"90 minutes", "every_radiobutton", 90, 0, {}, 90},
        {"2 hours", "every_radiobutton", 2, 1, {m, "*/2", "*", "*", "*"}, 0},
        {"23 hours", "every_radiobutton", 23, 1, {m, "*/23", "*", "*", "*"}, 0},
        {"25 hours", "every_radiobutton", 25, 1, {}, 25 * 60},
        {"1 day", "every_radiobutton", 1, 2, {m, h, "*/1", "*", "*"}, 0},
        {"2 weeks", "every_radiobutton", 2, 3, {m, h, "*/14", "*", "*"}, 0},
        {"31 days", "every_radiobutton", 31, 2, {}, 31 * 1440},
        {"30 days", "every_radiobutton", 30, 2, {m, h, d, "*/1", "*"}, 0},
        {"360 days", "every_radiobutton", 360, 2, {m, h, d, "*/12", "*"}, 0},
        {"5 weeks", "every_radiobutton", 5, 3, {}, 5 * 10080},
        {"52 weeks", "every_radiobutton", 52, 3, {}, 52 * 10080},
        {"never", "disable_radiobutton", 0, 0, {}, 0},
        {"automatic", "auto_radiobutton", 0, 0, {"*/30", "*", "*", "*", "*"}, 0},
    };
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            // The home's schedules are installed: the start calls nothing.
            EXPECT_EQ("", read_file(calls));
            for (const period_row_t& row : rows) {
                SCOPED_TRACE(row.name);
                open_settings();
                const std::string before = shown(), mark = read_file(calls);
                tick(row.radio, true);
                if (row.radio == std::string("every_radiobutton")) {
                    gtk_combo_box_set_active(GTK_COMBO_BOX(sw("every_combobox")), row.unit);
                    set_number("every_spinbutton", row.count);
                }
                std::unique_ptr<message_answer_t> message;
                if (row.refused_minutes)
                    message.reset(new message_answer_t);
                click("apply_button");
                if (row.refused_minutes) {
                    // Refused with a word; nothing stored, nothing called,
                    // the edit stays to be changed.
                    EXPECT_TRUE(run_until([&] { return message->answered(); }, 30));
                    EXPECT_EQ("Cannot store settings - " + pel::updater_period_refusal(row.refused_minutes),
                              message->text);
                    EXPECT_TRUE(apply_lit());
                    EXPECT_EQ("", calls_after(calls, mark));
                    click("cancel_button");
                    open_settings();
                    EXPECT_EQ(before, shown());
                } else {
                    // Apply is through when the click returns; a box would
                    // be on screen by now.
                    EXPECT_EQ(nullptr, shown_window(is_message_dialog));
                    EXPECT_EQ(call(updater, row.fields), calls_after(calls, mark));
                    EXPECT_FALSE(apply_lit());
                }
                EXPECT_EQ(shown(), held());
                EXPECT_EQ(held(), stored(main_conf));
                click("cancel_button");
            }
        },
        recording_schedules(calls)));
}

// ---- every path that stores the schedules -----------------------------------------

// One row: what happens, then the scripts' calls it made, and the schedule
// the window, the program and the file then hold.
struct path_row_t {
    const char* name;
    std::function<void()> act;
    std::string calls;
    std::string schedule;
    // The file's, where a failed store leaves it behind the program.
    std::string file_schedule;
};

// Runs the rows of one start of the program; the first row's act is empty
// and stands for the start itself.
void run_rows(const std::vector<path_row_t>& rows, const std::string& calls, const std::string& main_conf,
              const std::string& mark_at_start) {
    std::string mark = mark_at_start;
    for (const path_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.act)
            row.act();
        EXPECT_EQ(row.calls, calls_after(calls, mark));
        mark = read_file(calls);
        open_settings();
        EXPECT_EQ(row.schedule, shown());
        click("cancel_button");
        EXPECT_EQ(row.schedule, held());
        EXPECT_EQ(row.file_schedule.empty() ? row.schedule : row.file_schedule, stored(main_conf));
    }
}

TEST(SchedulePaths, EveryPathThatStoresTheScheduleCallsTheScriptsForWhatChangedOnly) {
    schedule_home_t home("AutoScan = no\nSchedule = 1 12 0\nUpdateType = 0\n");
    const std::string calls = home.calls(), main_conf = home.main_conf(), blocked = main_conf + ".kept";
    KxTestDir agent_files;
    const std::string agent_config = agent_files.file("config");
    const auto agent_says = [&](const std::string& schedule, int timeout) {
        write_text(agent_config, "7 Scanner/AutoScan=yes\n7 Scanner/Schedule=" + schedule +
                                     "\n7 Scanner/UpdateType=1\n7 Scanner/UpdateTimeout=" + std::to_string(timeout) +
                                     "\n");
    };
    agent_test::agent_site_t site({"--config-file", agent_config});
    const std::string m = std::to_string(pel::machine_updater_slot().minute);
    const std::vector<std::string> central = {"-e", "--tray", "-a", site.address()};
    // The agent's values read again, as its event "configuration changed"
    // asks: once both settings were asked for, the job that stored them has
    // run. The agent's connection stays open: its end would renew the
    // subscription, which reads them once more.
    std::unique_ptr<agent_test::event_peer_t> agent;
    const auto push_config = [&] {
        const std::size_t asked = agent_test::requests_of(site.record, 0x2003).size();
        agent->send({1});
        ASSERT_TRUE(run_until([&] { return agent_test::requests_of(site.record, 0x2003).size() >= asked + 2; }));
        ASSERT_TRUE(queue_passed());
    };
    // Subscribed, and the values read again then stored: the rows begin.
    const auto settled = [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_main()->subscriber()->is_subscribed(); }));
        ASSERT_TRUE(queue_passed());
        agent.reset(new agent_test::event_peer_t(pel::pel_main()->subscriber()->get_addresses().at(0)));
    };

    // Standalone: a start with nothing new, then Apply.
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            run_rows({{"a start where nothing changed", {}, "", "no scan, updater auto", ""},
                      {"Apply of other settings",
                       [] {
                           open_settings();
                           gtk_range_set_value(GTK_RANGE(sw("notify_timeout_hscale")), 42);
                           click("ok_button");
                       },
                       "", "no scan, updater auto", ""},
                      {"Apply of the scan's time",
                       [] {
                           open_settings();
                           tick("schedule_autostart_checkbox", true);
                           set_number("schedule_hour_spinbutton", 9);
                           set_number("schedule_minute_spinbutton", 5);
                           click("ok_button");
                       },
                       call(scan, {"5", "9"}), "scan at 9:5, updater auto", ""}},
                     calls, main_conf, "");
        },
        recording_schedules(calls)));

    // Central protection: the agent's schedule, new since the last start.
    agent_says("1 3 15", 120);
    const std::string before_central = read_file(calls);
    EXPECT_TRUE(app_passes(
        home.path, central,
        [&] {
            settled();
            const std::string every_2_hours = "scan at 3:15, updater every 120";
            run_rows({{"the start in central protection mode",
                       {},
                       call(updater, {m, "*/2", "*", "*", "*"}) + call(scan, {"15", "3"}),
                       every_2_hours,
                       ""},
                      {"the agent's values read again, unchanged", push_config, "", every_2_hours, ""},
                      {"the agent's scan time read again",
                       [&] {
                           agent_says("1 4 30", 120);
                           push_config();
                       },
                       call(scan, {"30", "4"}), "scan at 4:30, updater every 120", ""},
                      // Refused as the window refuses them, with the line
                      // of every value the agent cannot give: nothing to
                      // install, nothing to go back from.
                      {"the agent's period the fields cannot hold",
                       [&] {
                           agent_says("1 4 30", 25 * 60);
                           push_config();
                           EXPECT_FALSE(
                               journal_has("Cannot store updater settings - " + pel::updater_period_refusal(25 * 60)));
                       },
                       "", "scan at 4:30, updater every 120", ""},
                      {"the agent's scan time the window does not offer",
                       [&] {
                           agent_says("1 25 99", 120);
                           push_config();
                       },
                       "", "scan at 4:30, updater every 120", ""},
                      {"the agent's scan time, its script failing",
                       [&] {
                           setenv("KAVEX_SCHEDULE_FAILING", scan, 1);
                           setenv("KAVEX_SCHEDULE_STATUS", "1", 1);
                           setenv("KAVEX_SCHEDULE_ERROR", "crontab refused", 1);
                           agent_says("1 5 0", 120);
                           push_config();
                           unsetenv("KAVEX_SCHEDULE_FAILING");
                           unsetenv("KAVEX_SCHEDULE_STATUS");
                           unsetenv("KAVEX_SCHEDULE_ERROR");
                           EXPECT_TRUE(journal_has("Cannot store the scan schedule - crontab refused"));
                       },
                       call(scan, {"0", "5"}), "scan at 4:30, updater every 120", ""},
                      {"the same scan time read again, the script working", push_config, call(scan, {"0", "5"}),
                       "scan at 5:0, updater every 120", ""},
                      {"the agent's scan time read again, the file not writable",
                       [&] {
                           ASSERT_EQ(0, ::rename(main_conf.c_str(), blocked.c_str()));
                           ASSERT_EQ(0, ::mkdir(main_conf.c_str(), 0700));
                           agent_says("1 6 45", 120);
                           push_config();
                           ASSERT_EQ(0, ::rmdir(main_conf.c_str()));
                           ASSERT_EQ(0, ::rename(blocked.c_str(), main_conf.c_str()));
                       },
                       call(scan, {"45", "6"}), "scan at 6:45, updater every 120", "scan at 5:0, updater every 120"}},
                     calls, main_conf, before_central);
        },
        recording_schedules(calls)));

    // Changed while the program was not running; then killed while the
    // scan's script runs (the script hangs once it has recorded its call,
    // and a thread of the program kills it as soon as it hangs).
    agent_says("1 7 0", 120);
    const std::string hung = home.path + "/script-hung";
    const std::string before_changed = read_file(calls);
    const int killed = run_app(
        home.path, central,
        [&] {
            settled();
            run_rows({{"a restart after the agent's schedule changed",
                       {},
                       call(scan, {"0", "7"}),
                       "scan at 7:0, updater every 120",
                       ""},
                      {"a push after the restart, nothing new", push_config, "", "scan at 7:0, updater every 120", ""}},
                     calls, main_conf, before_changed);
            setenv("KAVEX_SCHEDULE_HANG", "update-crontab.sh", 1);
            setenv("KAVEX_SCHEDULE_HANG_SECONDS", "60", 1);
            setenv("KAVEX_SCHEDULE_HUNG", hung.c_str(), 1);
            std::thread([hung] {
                while (kavex_test::hung_pids(hung).size() < 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ::kill(::getpid(), SIGKILL);
            }).detach();
            agent_says("1 8 15", 120);
            push_config();
            ADD_FAILURE() << "the program outlived its scan script's start";
        },
        recording_schedules(calls));
    // The script is left hanging by the kill; nothing of it may outlive the
    // test.
    kavex_test::kill_hung(hung);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    // The agent's value reached the file before the script ran.
    EXPECT_EQ("scan at 8:15, updater every 120", stored(main_conf));

    const std::string before_restart = read_file(calls);
    EXPECT_TRUE(app_passes(
        home.path, central,
        [&] {
            settled();
            run_rows(
                {{"a restart after a kill while the script ran",
                  {},
                  call(scan, {"15", "8"}),
                  "scan at 8:15, updater every 120",
                  ""},
                 {"a push after that restart, nothing new", push_config, "", "scan at 8:15, updater every 120", ""}},
                calls, main_conf, before_restart);
        },
        recording_schedules(calls)));
}

// A start whose scan script hangs: the start goes on once the script's bound
// has stopped it, the journal tells it as a failing script is told, and the
// settings go back to what cron holds (what the script was last given).
TEST(SchedulePaths, AStartWhoseScriptHangsTellsItAfterTheBound) {
    schedule_home_t home("AutoScan = yes\nSchedule = 1 12 0\nUpdateType = 0\n");
    // Changed since the scripts were last given the schedule.
    std::ofstream(home.main_conf()) << "#version: 2\nAutoScan = yes\nSchedule = 1 13 30\nUpdateType = 0\n";
    const std::string calls = home.calls(), main_conf = home.main_conf(), hung = home.path + "/hung";
    const std::string stopped = std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/scripts/kavex-pel/update-crontab.sh" +
                                " did not finish within 1 seconds and was stopped";
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            EXPECT_TRUE(journal_has("Cannot store the scan schedule - " + stopped));
            EXPECT_EQ(call(scan, {"30", "13"}), read_file(calls));
            open_settings();
            EXPECT_EQ("scan at 12:0, updater auto", shown());
            click("cancel_button");
            EXPECT_EQ("scan at 12:0, updater auto", held());
            EXPECT_EQ("scan at 12:0, updater auto", stored(main_conf));
        },
        [&] {
            setenv("KAVEX_SCHEDULE_LOG", calls.c_str(), 1);
            setenv("KAVEX_SCHEDULE_HANG", scan, 1);
            setenv("KAVEX_SCHEDULE_HANG_SECONDS", "20", 1);
            setenv("KAVEX_SCHEDULE_HUNG", hung.c_str(), 1);
            setenv("KAVEX_TEST_SCHEDULE_BOUND_MS", "1000", 1);
        }));
    const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
    EXPECT_EQ(2u, pids.size());
    EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived its bound";
    kavex_test::kill_hung(hung);
}

} // namespace
