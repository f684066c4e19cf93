// The keeper of what the schedule scripts were last given: one table of
// stores, starts and failures over one home, each row with the scripts it
// calls, what the journal tells and the settings it leaves, in memory and in
// the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/hung_processes.h"
#include "base/pel_io.h"
#include "base/reaper_fixture.h"
#include "base/temp_dir.h"
#include "conf/pel_conf.h"
#include "journal/journal.h"
#include "kavex_test_paths.h"
#include "main_loop_runner.h"
#include "schedule_script_calls.h"
#include "windows/schedule_keeper.h"

namespace {

// One logged script call: the script's name, then its arguments; list_t{scan} is a call with no
// arguments.
typedef std::vector<std::string> list_t;

const pel::updater_slot_t slot = {17, 11, 5};

// The four settings the scripts follow, as one line (the file keeps the
// schedule in quotes).
std::string four(const pel::pel_conf_t& conf) {
    // Scan calls carry only minute and hour (Schedule 1 3 15 gives the call 15 3), so the day is
    // checked only through this line; the first start yields 0 30 no-scan [1 12 0].
    int day = 0, hour = 0, minute = 0;
    pel::parse_schedule(conf.Schedule, day, hour, minute);
    return std::to_string(conf.UpdateType) + " " + std::to_string(conf.UpdateTimeout) + " " +
           (conf.AutoScan ? "scan" : "no-scan") + " [" + std::to_string(day) + " " + std::to_string(hour) + " " +
           std::to_string(minute) + "]";
}

class ScheduleKeeper : public kavex_test::reaper_fixture {
protected:
    // Installs a fresh queue as the global pel_io, sends the scripts' call log into the temp dir
    // and unsets the failure and crontab variables, so each test starts with scripts that succeed.
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
        env.set("KAVEX_SCHEDULE_LOG", log);
        env.unset("KAVEX_SCHEDULE_STATUS");
        env.unset("KAVEX_SCHEDULE_ERROR");
        env.unset("KAVEX_SCHEDULE_FAILING");
        env.unset("KAVEX_SCHEDULE_CRONTAB");
        conf.init_config(conf_path);
    }
    void TearDown() override {
        // The keeper goes first, then pending loop work runs while pel_io still points at the
        // queue; the global is cleared before the queue it points to is freed.
        keeper.reset();
        kavex_test::run_pending();
        pel::pel_io = nullptr;
        queue.reset();
        kavex_test::reaper_fixture::TearDown();
    }

    // The journal's records of the row, once the loop has run.
    std::vector<std::string> journalled(std::size_t before) {
        // Pending loop work runs before the journal is read; each message after before must be a
        // Pelmora error, and only the texts are returned.
        kavex_test::run_pending();
        std::vector<std::string> texts;
        const std::vector<pel::message_t> all = pel::journal()->get_messages();
        for (std::size_t i = before; i < all.size(); ++i) {
            EXPECT_EQ(pel::notify::errors, all[i].type);
            EXPECT_EQ("Pelmora", all[i].component);
            texts.push_back(all[i].text);
        }
        return texts;
    }

    // The program as it starts: a keeper over the record, following once.
    void start() {
        // The old keeper goes before the new one is made, so two keepers never share the record;
        // follow_and_tell calls a script only where the settings and the record differ.
        keeper.reset();
        keeper.reset(new pel::schedule_keeper_t(conf, record, slot));
        keeper->follow_and_tell();
    }
    // A store of the main settings, as every path makes it.
    std::function<void()> store(const std::function<void(pel::pel_conf_t&)>& edit) {
        // The rows expect the script calls to come from store_config alone, with no call to the
        // keeper here.
        return [this, edit] {
            edit(conf);
            conf.store_config(false);
        };
    }
    void fail(const char* script) {
        // The named script exits with status 1, and its error text ends the journalled message, as
        // in Cannot store ... - crontab refused.
        env.set("KAVEX_SCHEDULE_FAILING", script);
        env.set("KAVEX_SCHEDULE_STATUS", "1");
        env.set("KAVEX_SCHEDULE_ERROR", "crontab refused");
    }
    void mend() {
        env.unset("KAVEX_SCHEDULE_FAILING");
        env.unset("KAVEX_SCHEDULE_STATUS");
        env.unset("KAVEX_SCHEDULE_ERROR");
    }
    // The script hangs until its bound, shortened to a second, stops it.
    void hang(const char* script) {
        // The old pid file is removed so unhang counts only this hang; a 20 second sleep against a
        // 1000 ms bound gives the journal's within 1 seconds.
        unlink(hung.c_str());
        env.set("KAVEX_SCHEDULE_HANG", script);
        env.set("KAVEX_SCHEDULE_HANG_SECONDS", "20");
        env.set("KAVEX_SCHEDULE_HUNG", hung);
        env.set("KAVEX_TEST_SCHEDULE_BOUND_MS", "1000");
    }
    // And is gone with what it started.
    void unhang() {
        env.unset("KAVEX_SCHEDULE_HANG");
        env.unset("KAVEX_TEST_SCHEDULE_BOUND_MS");
        // Two pids, the script and the process it started, must both be gone; kill_hung ends them
        // regardless, so nothing outlives the test.
        const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
        EXPECT_EQ(2u, pids.size());
        EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived its bound";
        kavex_test::kill_hung(hung);
    }

    std::unique_ptr<pel::pel_io_t> queue;
    // Declared before the paths because members start in declaration order and the paths are built
    // from it; record is non-const because the last row moves it.
    temp_dir_t tmp;
    const std::string log = tmp / "calls";
    const std::string conf_path = tmp / "kavex-pel.conf";
    std::string record = tmp / "schedules";
    const std::string hung = tmp / "hung";
    env_guard_t env;
    pel::pel_conf_t conf;
    std::unique_ptr<pel::schedule_keeper_t> keeper;
};

struct row_t {
    const char* name;
    std::function<void()> act;
    std::vector<list_t> calls;
    std::vector<std::string> journal;
    // The four settings the program holds and the file keeps afterwards.
    std::string settings;
};

TEST_F(ScheduleKeeper, CallsAScriptOnlyForWhatItWasNotGivenAndKeepsWhatIsInForce) {
    const char* const updater = "update-system-crontab.sh";
    const char* const scan = "update-crontab.sh";
    const std::string scan_failed = "Cannot store the scan schedule - crontab refused";
    const std::string updater_failed = "Cannot store updater settings - crontab refused";
    const std::string scripts = KAVEX_STAGING_ROOT "/opt/kavex/scripts/kavex-pel/";
    const std::string stopped = " did not finish within 1 seconds and was stopped";
    // The rows share one fixture and run in order, each starting from the settings, record and
    // keeper the previous row left, so reordering them changes every later row. A period of 25 *
    // 60 minutes makes no call, is journalled as refused, and returns to 120.
    const std::vector<row_t> rows = {
        {"the first start",
         [this] { start(); },
         {{updater, "*/30", "*", "*", "*", "*"}, list_t{scan}},
         {},
         "0 30 no-scan [1 12 0]"},
        {"a start where nothing changed", [this] { start(); }, {}, {}, "0 30 no-scan [1 12 0]"},
        {"a store of other settings",
         store([](pel::pel_conf_t& c) { c.NotifyTimeout = 42; }),
         {},
         {},
         "0 30 no-scan [1 12 0]"},
        {"a store of the scan's time",
         store([](pel::pel_conf_t& c) {
             // Only 15 3 reaches the script; the next row changes the day alone and expects no
             // call.
             c.AutoScan = true;
             c.Schedule = "1 3 15";
         }),
         {{scan, "15", "3"}},
         {},
         "0 30 scan [1 3 15]"},
        {"a store of the scan's day alone",
         store([](pel::pel_conf_t& c) { c.Schedule = "2 3 15"; }),
         {},
         {},
         "0 30 scan [2 3 15]"},
        {"a store of the updater's period",
         store([](pel::pel_conf_t& c) {
             c.UpdateType = 1;
             c.UpdateTimeout = 120;
         }),
         {{updater, "17", "*/2", "*", "*", "*"}},
         {},
         "1 120 scan [2 3 15]"},
        // The program was not running, or was killed between the store and
        // its script: the next start finds the difference.
        {"a start after a store nobody followed",
         [this] {
             // With no keeper the store goes unheard; only the new keeper's comparison with the
             // record calls the scan script.
             keeper.reset();
             conf.Schedule = "2 4 30";
             conf.store_config(false);
             start();
         },
         {{scan, "30", "4"}},
         {},
         "1 120 scan [2 4 30]"},
        {"a failing scan script",
         [this] {
             // The failed 0 5 call reverts the schedule to 2 4 30 in conf and file; the record
             // still holds 2 4 30, so the next row's identical store calls the script again.
             fail("update-crontab.sh");
             store([](pel::pel_conf_t& c) { c.Schedule = "1 5 0"; })();
             mend();
         },
         {{scan, "0", "5"}},
         {scan_failed},
         "1 120 scan [2 4 30]"},
        {"the same value stored again",
         store([](pel::pel_conf_t& c) { c.Schedule = "1 5 0"; }),
         {{scan, "0", "5"}},
         {},
         "1 120 scan [1 5 0]"},
        {"a scan script that hangs",
         [this] {
             // A stopped script counts as failed; the message names its full path, and the
             // schedule returns to 1 5 0.
             hang("update-crontab.sh");
             store([](pel::pel_conf_t& c) { c.Schedule = "1 6 0"; })();
             unhang();
         },
         {{scan, "0", "6"}},
         {"Cannot store the scan schedule - " + scripts + scan + stopped},
         "1 120 scan [1 5 0]"},
        {"a period the fields cannot hold",
         store([](pel::pel_conf_t& c) { c.UpdateTimeout = 25 * 60; }),
         {},
         {"Cannot store updater settings - " + pel::updater_period_refusal(25 * 60)},
         "1 120 scan [1 5 0]"},
        {"a failing updater script",
         [this] {
             fail("update-system-crontab.sh");
             store([](pel::pel_conf_t& c) {
                 c.UpdateTimeout = 180;
                 c.AutoScan = false;
             })();
             mend();
         },
         {{updater, "17", "*/3", "*", "*", "*"}, list_t{scan}},
         {updater_failed},
         "1 120 no-scan [1 5 0]"},
        {"an updater script that hangs",
         [this] {
             hang("update-system-crontab.sh");
             store([](pel::pel_conf_t& c) { c.UpdateTimeout = 240; })();
             unhang();
         },
         {{updater, "17", "*/4", "*", "*", "*"}},
         {"Cannot store updater settings - " + scripts + updater + stopped},
         "1 120 no-scan [1 5 0]"},
        {"a store held until its holder follows",
         [this] {
             {
                 // While held, the store calls nothing; follow() then calls the updater without
                 // arguments for UpdateType -1, and the store after the hold adds no further call.
                 const pel::schedule_keeper_t::hold_t held(*keeper);
                 store([](pel::pel_conf_t& c) { c.UpdateType = -1; })();
                 EXPECT_TRUE(schedule_script_calls(log).empty());
                 const pel::schedule_keeper_t::outcome_t out = keeper->follow();
                 EXPECT_TRUE(out.updater_failure.empty() && out.scanner_failure.empty() && !out.reverted);
             }
             store([](pel::pel_conf_t& c) { c.NotifyTimeout = 7; })();
         },
         {list_t{updater}},
         {},
         "-1 120 no-scan [1 5 0]"},
        // Nothing is known to be in force: the settings stay, and the next
        // pass tries again.
        {"a failure with no record",
         [this] {
             // With a record file that does not exist yet, the updater is called though its
             // settings are unchanged. The failed scan call leaves AutoScan and 1 5 0 stored, and
             // the second follow_and_tell repeats only the scan call, journalling nothing new.
             keeper.reset();
             record = tmp / "fresh";
             conf.AutoScan = true;
             conf.store_config(false);
             fail("update-crontab.sh");
             start();
             mend();
             keeper->follow_and_tell();
         },
         {list_t{updater}, {scan, "0", "5"}, {scan, "0", "5"}},
         {scan_failed},
         "-1 120 scan [1 5 0]"},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row reads a fresh log; settings are checked in conf and in a config reread from the
        // file, so a revert must reach both.
        unlink(log.c_str());
        const std::size_t before = pel::journal()->get_messages().size();
        row.act();
        EXPECT_EQ(row.calls, schedule_script_calls(log));
        EXPECT_EQ(row.journal, journalled(before));
        EXPECT_EQ(row.settings, four(conf));
        pel::pel_conf_t stored;
        stored.init_config(conf_path);
        EXPECT_EQ(row.settings, four(stored));
    }
}

} // namespace
