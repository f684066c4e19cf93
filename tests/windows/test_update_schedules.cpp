/*
 * Tests the code that turns the updater's mode and period, and the scan settings, into crontab
 * fields, and then hands those fields to the staged scripts. One shared table of updater cases
 * drives three checks: the field computation alone, the script calls recorded in the
 * KAVEX_SCHEDULE_LOG file, and the entries that reach a real crontab. Tests that need root start
 * this same binary again inside a private mount namespace through unshare. An environment variable
 * then tells the inner test to run instead of skipping. The Schedules fixture installs a fresh
 * pel_io queue and clears the failure variables before each test, and it drains pending work
 * before teardown.
 */
#include <gtest/gtest.h>

#include <libintl.h>
#include <syslog.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/hung_processes.h"
#include "base/pel_process_sync.h"
#include "base/reaper_fixture.h"
#include "base/temp_dir.h"
#include "base/pel_io.h"
#include "kavex_test_paths.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "schedule_script_calls.h"
#include "windows/update_schedules.h"

namespace {

typedef std::vector<std::string> list_t;

// The trailing slash lets a script name be appended directly, which is how the expected warning
// and command lines below are built.
const std::string scripts = KAVEX_STAGING_ROOT "/opt/kavex/scripts/kavex-pel/";

// A slot of fixed times, as one machine's would be.
const pel::updater_slot_t slot = {17, 11, 5};

// Every mode and period the settings can hold, and the fields the updater's
// script is given for it: once per period, at the slot's minute, hour and
// day; no fields for "never"; a period the fields cannot hold is refused,
// never a removal.
struct updater_case_t {
    // The first number is the mode and the second is the period in minutes. Mode 0 gives every 30
    // minutes whatever the minutes are, mode -1 gives no fields, and mode 1 uses the minutes; any
    // other mode throws logic_error.
    std::pair<int, int> value;
    // These are the five crontab fields in the order minute, hour, day, month and weekday. An
    // empty list asks the script to remove the entry.
    list_t fields;
    // This is null for every case that gets fields; otherwise it holds the period text that must
    // follow "The updater cannot run every " in the refusal.
    const char* refused_as; // the period as the refusal names it
};

const std::vector<updater_case_t>& updater_cases() {
    static const std::vector<updater_case_t> cases = {
        {{0, 0}, {"*/30", "*", "*", "*", "*"}, nullptr},
        {{0, 777}, {"*/30", "*", "*", "*", "*"}, nullptr},
        {{-1, 30}, {}, nullptr},
        {{1, 1}, {"*/1", "*", "*", "*", "*"}, nullptr},
        {{1, 59}, {"*/59", "*", "*", "*", "*"}, nullptr},
        {{1, 60}, {"17", "*/1", "*", "*", "*"}, nullptr},
        {{1, 120}, {"17", "*/2", "*", "*", "*"}, nullptr},
        {{1, 23 * 60}, {"17", "*/23", "*", "*", "*"}, nullptr},
        {{1, 1440}, {"17", "11", "*/1", "*", "*"}, nullptr},
        {{1, 7 * 1440}, {"17", "11", "*/7", "*", "*"}, nullptr},
        {{1, 28 * 1440}, {"17", "11", "*/28", "*", "*"}, nullptr},
        {{1, 29 * 1440}, {"17", "11", "*/29", "*", "*"}, nullptr},
        {{1, 30 * 1440}, {"17", "11", "5", "*/1", "*"}, nullptr},
        {{1, 60 * 1440}, {"17", "11", "5", "*/2", "*"}, nullptr},
        {{1, 360 * 1440}, {"17", "11", "5", "*/12", "*"}, nullptr},
        {{1, 0}, {}, "0 minutes"},
        {{1, 90}, {}, "90 minutes"},
        {{1, 25 * 60}, {}, "25 hours"},
        {{1, 31 * 1440}, {}, "31 days"},
        {{1, 5 * 10080}, {}, "5 weeks"},
        {{1, 52 * 10080}, {}, "52 weeks"},
        {{1, 390 * 1440}, {}, "390 days"},
        {{1, 999 * 10080}, {}, "999 weeks"},
    };
    // The table is built once and returned by reference, so every test walks the same rows.
    return cases;
}

class Schedules : public kavex_test::reaper_fixture {
protected:
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        // The library reaches its work queue through the global pel::pel_io, so each test gets a
        // fresh queue before any scheduling call.
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
        // The scripts record their calls in this file, and schedule_script_calls reads them back.
        env.set("KAVEX_SCHEDULE_LOG", log);
        env.unset("KAVEX_SCHEDULE_STATUS");
        env.unset("KAVEX_SCHEDULE_ERROR");
        // The outer cron test sets KAVEX_SCHEDULE_CRONTAB for its inner run, so the variable is
        // kept there and removed in every other run.
        if (!g_getenv("KAVEX_CRON_INNER"))
            env.unset("KAVEX_SCHEDULE_CRONTAB");
    }
    void TearDown() override {
        // Pending work runs before the global pointer is cleared and the queue is freed, so
        // nothing queued runs against a freed queue.
        kavex_test::run_pending();
        pel::pel_io = nullptr;
        queue.reset();
        kavex_test::reaper_fixture::TearDown();
    }

    std::unique_ptr<pel::pel_io_t> queue;
    temp_dir_t tmp;
    // tmp is declared before log, so the folder exists before its path is taken.
    const std::string log = tmp / "calls";
    env_guard_t env;
};

TEST(UpdaterFields, ByModeAndMinutesOncePerPeriodOrRefused) {
    for (const updater_case_t& c : updater_cases()) {
        SCOPED_TRACE(std::to_string(c.value.first) + "/" + std::to_string(c.value.second));
        // A refusal is expected exactly when the mode is 1 and the period does not fit. {0, 777}
        // does not fit, but it is still not refused because automatic ignores the minutes.
        EXPECT_EQ(!c.refused_as, pel::updater_period_fits(c.value.second) || c.value.first != 1);
        if (!c.refused_as) {
            EXPECT_EQ(c.fields, pel::updater_crontab_fields(c.value, slot));
            continue;
        }
        try {
            pel::updater_crontab_fields(c.value, slot);
            ADD_FAILURE() << "a period the fields cannot hold was given fields";
        } catch (const std::runtime_error& e) {
            // The thrown text must equal what updater_period_refusal builds, and find returning 0
            // means it begins with the period's wording.
            EXPECT_EQ(pel::updater_period_refusal(c.value.second), e.what());
            EXPECT_EQ(0u, std::string(e.what()).find(std::string("The updater cannot run every ") + c.refused_as + ":"))
                << e.what();
        }
        // Automatic and never do not look at the minutes.
        EXPECT_EQ((list_t{"*/30", "*", "*", "*", "*"}), pel::updater_crontab_fields({0, c.value.second}, slot));
        EXPECT_EQ(list_t{}, pel::updater_crontab_fields({-1, c.value.second}, slot));
    }
    // An unknown mode is a logic_error, kept apart from the runtime_error of a period that cannot
    // be held.
    EXPECT_THROW(pel::updater_crontab_fields({2, 30}, slot), std::logic_error);
}

// The fixed times come from the machine: the same for one machine at every
// start and Apply, spread over the hour and the working day between
// machines.
TEST(UpdaterSlot, StableForAMachineAndSpreadBetweenMachines) {
    std::set<int> minutes, hours;
    // Two hundred distinct ids are enough to show the spread: most of the 60 minutes and all eight
    // hours from 9 to 16 must appear.
    for (int machine = 0; machine < 200; ++machine) {
        const std::string id = "machine-" + std::to_string(machine);
        const pel::updater_slot_t a = pel::updater_slot_of(id), b = pel::updater_slot_of(id);
        EXPECT_EQ(std::make_tuple(a.minute, a.hour, a.day), std::make_tuple(b.minute, b.hour, b.day));
        EXPECT_TRUE(a.minute >= 0 && a.minute <= 59) << a.minute;
        EXPECT_TRUE(a.hour >= 9 && a.hour <= 16) << a.hour;
        // The day stays within 1 to 28, so every month has it.
        EXPECT_TRUE(a.day >= 1 && a.day <= 28) << a.day;
        minutes.insert(a.minute);
        hours.insert(a.hour);
    }
    EXPECT_GT(minutes.size(), 40u);
    EXPECT_EQ(8u, hours.size());
    if (exists_lstat("/etc/machine-id")) {
        std::string id = read_text("/etc/machine-id");
        // Only the first line of /etc/machine-id is used, and the machine's own slot must match
        // the slot computed from it.
        id = id.substr(0, id.find('\n'));
        const pel::updater_slot_t machine = pel::machine_updater_slot(), expected = pel::updater_slot_of(id);
        EXPECT_EQ(std::make_tuple(expected.minute, expected.hour, expected.day),
                  std::make_tuple(machine.minute, machine.hour, machine.day));
    }
}

TEST_F(Schedules, TheUpdaterScriptGetsTheFields) {
    for (const updater_case_t& c : updater_cases()) {
        if (c.refused_as)
            continue;
        SCOPED_TRACE(std::to_string(c.value.first) + "/" + std::to_string(c.value.second));
        // Removing the log leaves only this case's call in it.
        unlink(log.c_str());
        kavex_test::log_capture logged;
        pel::update_crontab_updater(c.fields);
        list_t expected{"update-system-crontab.sh"};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        // Exactly one call is expected: the script name followed by the fields, or the name alone
        // when the fields are empty.
        EXPECT_EQ(std::vector<list_t>{expected}, schedule_script_calls(log));
        // The cleaning message is logged only when the fields are empty.
        EXPECT_EQ(c.fields.empty(), logged.has(LOG_INFO, gettext("cleaning crontab for the updater")));
    }
}

TEST_F(Schedules, AFailingUpdaterScriptThrowsWhatItSaid) {
    // A status of 1 and an error text make the script fail.
    env.set("KAVEX_SCHEDULE_STATUS", "1");
    env.set("KAVEX_SCHEDULE_ERROR", "crontab: cannot install");
    kavex_test::log_capture logged;
    const list_t fields{"17", "*/2", "*", "*", "*"};
    try {
        pel::update_crontab_updater(fields);
        ADD_FAILURE() << "a failing updater script passed for done";
    } catch (const std::runtime_error& e) {
        // When the script gives an error text, that text alone becomes the exception message.
        EXPECT_STREQ("crontab: cannot install", e.what());
    }
    env.unset("KAVEX_SCHEDULE_ERROR");
    try {
        pel::update_crontab_updater(fields);
        ADD_FAILURE() << "a failing updater script passed for done";
    } catch (const std::runtime_error& e) {
        // Without an error text, the message carries the raw wait status, where exit code 1 shows
        // as 256.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("status 256")) << e.what();
    }
    // The warning from the first call names the full script path, the status and the script's
    // text.
    EXPECT_TRUE(logged.has(LOG_WARNING, scripts + "update-system-crontab.sh: status 256: crontab: cannot install"));
}

// The script goes missing only inside a private mount namespace (an empty
// folder bound over the scripts' folder): moving the shared staged script
// aside would take it from the other tests that run at the same time.
TEST_F(Schedules, InnerMissingUpdaterScriptIsReported) {
    // The outer test sets this variable only for the process it starts inside the namespace.
    if (!g_getenv("KAVEX_SCRIPTS_HIDDEN"))
        GTEST_SKIP() << "runs inside the private mount namespace of MissingUpdaterScriptIsReported";
    // The bind mount must really have hidden the script; otherwise a throw here would prove
    // nothing.
    ASSERT_FALSE(exists_lstat(scripts + "update-system-crontab.sh"));
    EXPECT_THROW(pel::update_crontab_updater(pel::crontab_fields_t{"*/30", "*", "*", "*", "*"}), std::runtime_error);
}

TEST(SchedulesOuter, MissingUpdaterScriptIsReported) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
    temp_dir_t empty;
    char self[4096];
    // readlink does not add a terminating NUL, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    env_guard_t env;
    env.set("KAVEX_SCRIPTS_HIDDEN", "1");
    // sh receives "sh" as $0, the empty folder as $1, the scripts folder as $2 and this binary as
    // $3. It binds the empty folder over the scripts folder and then replaces itself with the one
    // inner test.
    pel::pel_process_sync_t inner("unshare", {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                              "mount --bind \"$1\" \"$2\" && exec \"$3\" "
                                              "--gtest_filter=Schedules.InnerMissingUpdaterScriptIsReported",
                                              "sh", empty.path(), scripts, self});
    inner.start();
    EXPECT_EQ(0, inner.get_status()) << inner.get_stdout() << inner.get_stderr();
    // A zero status alone would also pass a skipped inner test, so the output must show that one
    // test passed.
    EXPECT_NE(std::string::npos, inner.get_stdout().find("[  PASSED  ] 1 test")) << inner.get_stdout();
}

TEST_F(Schedules, ScanScheduleGetsMinuteAndHourOrNothing) {
    struct scan_case_t {
        bool auto_scan;
        std::string schedule;
        list_t args;
    };
    // The time out of range is the one the window shows: 0.
    const scan_case_t cases[] = {
        {true, "1 2 3", {"3", "2"}},   {true, "\"5 6 7\"", {"7", "6"}},
        {true, "", {"0", "0"}},        {true, "1 23 59", {"59", "23"}},
        {true, "3 25 70", {"0", "0"}}, {true, "3 -1 -1", {"0", "0"}},
        {false, "1 2 3", {}},
    };
    for (const scan_case_t& c : cases) {
        SCOPED_TRACE(c.schedule);
        unlink(log.c_str());
        kavex_test::log_capture logged;
        EXPECT_EQ(c.args, pel::scanner_crontab_fields(c.auto_scan, c.schedule));
        pel::update_crontab_scanner(c.args);
        list_t expected{"update-crontab.sh"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(std::vector<list_t>{expected}, schedule_script_calls(log));
        // The cleanup message is logged only when scanning is off and the arguments are empty.
        EXPECT_EQ(!c.auto_scan, logged.has(LOG_INFO, gettext("Cleaning up scanning jobs schedule")));
        // With arguments, the logged command has two spaces before the minute ("sh
        // …update-crontab.sh  3 2"); without them it ends in one space.
        const std::string line =
            "sh " + scripts + "update-crontab.sh " + (c.auto_scan ? " " + c.args[0] + " " + c.args[1] : std::string());
        EXPECT_TRUE(logged.has(LOG_INFO, line)) << line;
    }
}

// Apply tells it and shows the schedule that is in force.
TEST_F(Schedules, AFailingScanScriptIsLoggedAndReported) {
    env.set("KAVEX_SCHEDULE_STATUS", "3");
    env.set("KAVEX_SCHEDULE_ERROR", "no cron");
    kavex_test::log_capture logged;
    try {
        // This call fails through a status of 3 with its own error text.
        pel::update_crontab_scanner({"5", "4"});
        ADD_FAILURE() << "a failing scan script passed for done";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("no cron", e.what());
    }
    bool warned = false;
    // The warning's exact wording is not fixed here; any warning line that carries the script's
    // text is enough.
    for (const auto& l : logged.lines())
        warned = warned || (l.first == LOG_WARNING && l.second.find("no cron") != std::string::npos);
    EXPECT_TRUE(warned);
}

// A script that hangs is stopped at its bound with what it started, and
// fails as a script that fails does, with the bound's word.
TEST_F(Schedules, AScriptThatHangsIsStoppedAtItsBoundAndFails) {
    const std::string hung = tmp / "hung";
    // A bound of 1000 ms appears in the message as "1 seconds", and the 20-second hang is far
    // beyond it.
    env.set("KAVEX_TEST_SCHEDULE_BOUND_MS", "1000");
    env.set("KAVEX_SCHEDULE_HANG_SECONDS", "20");
    env.set("KAVEX_SCHEDULE_HUNG", hung);
    const struct {
        const char* script;
        std::function<void()> run;
    } rows[] = {
        {"update-system-crontab.sh",
         [] {
             pel::update_crontab_updater({"17", "*/2", "*", "*", "*"});
         }},
        {"update-crontab.sh",
         [] {
             pel::update_crontab_scanner({"5", "4"});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        // The pid file is cleared between rows so the second row counts only its own processes.
        unlink(hung.c_str());
        env.set("KAVEX_SCHEDULE_HANG", row.script);
        kavex_test::log_capture logged;
        const std::string told = scripts + row.script + " did not finish within 1 seconds and was stopped";
        try {
            row.run();
            ADD_FAILURE() << "a hung script passed for done";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(told, e.what());
        }
        EXPECT_TRUE(logged.has(LOG_WARNING, told));
        const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
        // Two recorded pids are expected, and both must be gone by the time the call has returned.
        EXPECT_EQ(2u, pids.size());
        EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived its bound";
        // Anything left over is killed so that it cannot outlive the test.
        kavex_test::kill_hung(hung);
    }
}

TEST(ParseSchedule, ReadsDayHourMinute) {
    struct parse_case_t {
        std::string text;
        int day, hour, minute;
    };
    // The text is split on spaces after surrounding quotes are dropped. A missing minute becomes
    // 0, and out-of-range numbers are kept as read. Unreadable text, or a number too large for an
    // int, turns all three values to 0.
    const parse_case_t cases[] = {
        {"1 2 3", 1, 2, 3},
        {"\"5 6 7\"", 5, 6, 7},
        {"", 0, 0, 0},
        {"\"", 0, 0, 0},
        {"\"\"", 0, 0, 0},
        {"4 9", 4, 9, 0},
        {"x 1 2", 0, 0, 0},
        {"  8   30  99 ", 8, 30, 99},
        {"-1 25 61", -1, 25, 61},
        {"99999999999 1 1", 0, 0, 0},
    };
    for (const parse_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        // The value -7 is never a result, so every case shows that all three outputs are written,
        // even when the text cannot be read.
        int day = -7, hour = -7, minute = -7;
        pel::parse_schedule(c.text, day, hour, minute);
        EXPECT_EQ(c.day, day);
        EXPECT_EQ(c.hour, hour);
        EXPECT_EQ(c.minute, minute);
    }
}

// With the cron spool of a private mount namespace bound to a folder of the
// build tree, the entries reach a real crontab and no table of the machine is
// touched. The outer test starts this program again inside such a namespace
// for the inner one.
class CronTables : public Schedules {
protected:
    // Only stdout is returned, so a table with no entries reads as an empty string.
    std::string crontab_l() {
        std::string err;
        pel::pel_process_sync_t p("crontab", {"crontab", "-l"});
        p.start();
        return p.get_stdout();
    }
};

TEST_F(CronTables, InnerEntriesReachTheCrontab) {
    if (!g_getenv("KAVEX_CRON_INNER"))
        GTEST_SKIP() << "runs inside the private mount namespace of EntriesReachTheCrontab";
    for (const updater_case_t& c : updater_cases()) {
        if (c.refused_as)
            continue;
        SCOPED_TRACE(std::to_string(c.value.first) + "/" + std::to_string(c.value.second));
        ASSERT_NO_THROW(pel::update_crontab_updater(c.fields));
        std::string expected;
        if (!c.fields.empty()) {
            for (const std::string& f : c.fields)
                expected += f + " ";
            // The updater's entry is its five fields, each followed by a space, then the path of
            // update.sh and its tag.
            expected += scripts + "update.sh # kavex updater\n";
        }
        EXPECT_EQ(expected, crontab_l());
    }
    // Empty fields must remove the entry, not leave an empty line.
    pel::update_crontab_updater(pel::crontab_fields_t{});
    EXPECT_EQ("", crontab_l());
    // The scanner's entry takes minute 3 and hour 2 from "1 2 3" and runs daily.
    pel::update_crontab_scanner(pel::scanner_crontab_fields(true, "1 2 3"));
    EXPECT_EQ("3 2 * * * /opt/kavex/bin/kavex-pel --scan # kavex scheduled scan\n", crontab_l());
    pel::update_crontab_scanner(pel::scanner_crontab_fields(false, "1 2 3"));
    EXPECT_EQ("", crontab_l());

    // crontab refuses what it cannot read, and the refusal reaches the caller.
    try {
        // A step of 0 passes through the fields unchanged, so only crontab itself can refuse it.
        pel::update_crontab_updater(pel::crontab_fields_t{"*/0", "*", "*", "*", "*"});
        ADD_FAILURE() << "crontab took a step of 0";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("bad minute")) << e.what();
    }
}

TEST(CronTablesOuter, EntriesReachTheCrontab) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
    // Both the spool folder and the crontab binary are needed; without them the test skips instead
    // of failing.
    if (access("/var/spool/cron/crontabs", F_OK) != 0 || access("/usr/bin/crontab", X_OK) != 0)
        GTEST_SKIP() << "cron is not installed (scripts/deps installs it)";
    temp_dir_t spool;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    env_guard_t env;
    env.set("KAVEX_CRON_INNER", "1");
    env.set("KAVEX_SCHEDULE_CRONTAB", "yes");
    // The temporary folder is bound over the cron spool, so the inner test's crontab writes land
    // in it.
    pel::pel_process_sync_t inner("unshare", {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                              "mount --bind \"$1\" /var/spool/cron/crontabs && exec \"$2\" "
                                              "--gtest_filter=CronTables.InnerEntriesReachTheCrontab",
                                              "sh", spool.path(), self});
    inner.start();
    EXPECT_EQ(0, inner.get_status()) << inner.get_stdout() << inner.get_stderr();
    // As in the outer test above, a passed test must be seen, not just a zero status.
    EXPECT_NE(std::string::npos, inner.get_stdout().find("[  PASSED  ] 1 test")) << inner.get_stdout();
}

} // namespace
