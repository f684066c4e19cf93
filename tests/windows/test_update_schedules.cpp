#include <gtest/gtest.h>

#include <libintl.h>
#include <syslog.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/pel_process_sync.h"
#include "base/reaper_fixture.h"
#include "base/temp_dir.h"
#include "base/pel_io.h"
#include "kavex_test_paths.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "journal/journal.h"
#include "windows/update_schedules.h"

namespace {

typedef std::vector<std::string> list_t;

const std::string scripts = KAVEX_STAGING_ROOT "/opt/kavex/scripts/kavex-pel/";

// What the stand-in scripts recorded: one call per script name line.
std::vector<list_t> calls(const std::string& log) {
    std::vector<list_t> out;
    std::istringstream in(exists_lstat(log) ? read_text(log) : std::string());
    for (std::string line; std::getline(in, line);) {
        if (line == "update-system-crontab.sh" || line == "update-crontab.sh")
            out.push_back(list_t{line});
        else if (!out.empty())
            out.back().push_back(line);
    }
    return out;
}

// The fields of every updater case, and the line crontab shows for them.
struct updater_case_t {
    std::pair<int, int> value;
    list_t fields;
};

const std::vector<updater_case_t>& updater_cases() {
    static const std::vector<updater_case_t> cases = {
        {{0, 0}, {"*/30", "*", "*", "*", "*"}},
        {{0, 777}, {"*/30", "*", "*", "*", "*"}},
        {{1, 59}, {"*/59", "*", "*", "*", "*"}},
        {{1, 60}, {"*", "*/1", "*", "*", "*"}},
        {{1, 90}, {"*", "*/1", "*", "*", "*"}},
        {{1, 1440}, {"*", "*", "*/1", "*", "*"}},
        {{1, 43199}, {"*", "*", "*/29", "*", "*"}},
        {{1, 518399}, {"*", "*", "*", "*/11", "*"}},
        {{1, 518400}, {}},
        {{-1, 30}, {}},
    };
    return cases;
}

class Schedules : public kavex_test::reaper_fixture {
protected:
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
        env.set("KAVEX_SCHEDULE_LOG", log);
        env.unset("KAVEX_SCHEDULE_STATUS");
        env.unset("KAVEX_SCHEDULE_ERROR");
        if (!g_getenv("KAVEX_CRON_INNER"))
            env.unset("KAVEX_SCHEDULE_CRONTAB");
    }
    void TearDown() override {
        kavex_test::run_pending();
        pel::pel_io = nullptr;
        queue.reset();
        kavex_test::reaper_fixture::TearDown();
    }

    // Journal records added during the test, once the loop has run.
    std::vector<pel::message_t> journalled(size_t before) {
        kavex_test::run_pending();
        std::vector<pel::message_t> all = pel::journal()->get_messages();
        return std::vector<pel::message_t>(all.begin() + long(before), all.end());
    }

    std::unique_ptr<pel::pel_io_t> queue;
    temp_dir_t tmp;
    const std::string log = tmp / "calls";
    env_guard_t env;
};

TEST_F(Schedules, UpdaterFieldsByModeAndMinutes) {
    for (const updater_case_t& c : updater_cases()) {
        SCOPED_TRACE(std::to_string(c.value.first) + "/" + std::to_string(c.value.second));
        unlink(log.c_str());
        kavex_test::log_capture logged;
        EXPECT_TRUE(pel::store_crontab_updater(c.value));
        list_t expected{"update-system-crontab.sh"};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(std::vector<list_t>{expected}, calls(log));
        EXPECT_EQ(c.fields.empty(), logged.has(LOG_INFO, gettext("cleaning crontab for the updater")));
    }
}

TEST_F(Schedules, UpdaterWithZeroMinutesAsksForEveryZeroMinutes) {
    EXPECT_EQ((list_t{scripts + "update-system-crontab.sh", "*/0", "*", "*", "*", "*"}),
              pel::updater_crontab_args({1, 0}));
    EXPECT_THROW(pel::updater_crontab_args({2, 30}), std::logic_error);
}

TEST_F(Schedules, AFailingOrMissingUpdaterScriptIsReportedNotRemembered) {
    const size_t before = pel::journal()->get_messages().size();
    env.set("KAVEX_SCHEDULE_STATUS", "1");
    env.set("KAVEX_SCHEDULE_ERROR", "crontab: cannot install");
    kavex_test::log_capture logged;
    EXPECT_FALSE(pel::store_crontab_updater({1, 120}));
    env.unset("KAVEX_SCHEDULE_ERROR");
    EXPECT_FALSE(pel::store_crontab_updater({1, 120}));

    std::vector<pel::message_t> records = journalled(before);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(pel::notify::errors, records[0].type);
    EXPECT_EQ("Pelmora", records[0].component);
    EXPECT_EQ(std::string("Cannot store updater settings - crontab: cannot install"), records[0].text);
    EXPECT_NE(std::string::npos, records[1].text.find("status 256")) << records[1].text;
    EXPECT_TRUE(logged.has(LOG_WARNING, "crontab: cannot install"));
}

// The script goes missing only inside a private mount namespace (an empty
// folder bound over the scripts' folder): moving the shared staged script
// aside would take it from the other tests that run at the same time.
TEST_F(Schedules, InnerMissingUpdaterScriptIsReported) {
    if (!g_getenv("KAVEX_SCRIPTS_HIDDEN"))
        GTEST_SKIP() << "runs inside the private mount namespace of MissingUpdaterScriptIsReported";
    ASSERT_FALSE(exists_lstat(scripts + "update-system-crontab.sh"));
    const size_t before = pel::journal()->get_messages().size();
    EXPECT_FALSE(pel::add_default_crontab_updater());
    EXPECT_EQ(1u, journalled(before).size());
}

TEST(SchedulesOuter, MissingUpdaterScriptIsReported) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
    temp_dir_t empty;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    env_guard_t env;
    env.set("KAVEX_SCRIPTS_HIDDEN", "1");
    pel::pel_process_sync_t inner("unshare", {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                              "mount --bind \"$1\" \"$2\" && exec \"$3\" "
                                              "--gtest_filter=Schedules.InnerMissingUpdaterScriptIsReported",
                                              "sh", empty.path(), scripts, self});
    inner.start();
    EXPECT_EQ(0, inner.get_status()) << inner.get_stdout() << inner.get_stderr();
    EXPECT_NE(std::string::npos, inner.get_stdout().find("[  PASSED  ] 1 test")) << inner.get_stdout();
}

TEST_F(Schedules, TheDefaultScheduleIsInstalledAtTheFirstStartOnly) {
    EXPECT_TRUE(pel::add_default_crontab_updater_at_start(true));
    EXPECT_FALSE(pel::add_default_crontab_updater_at_start(false));
    EXPECT_EQ((std::vector<list_t>{{"update-system-crontab.sh", "*/30", "*", "*", "*", "*"}}), calls(log));
}

TEST_F(Schedules, ScanScheduleGetsMinuteAndHourOrNothing) {
    struct scan_case_t {
        bool auto_scan;
        std::string schedule;
        list_t args;
    };
    const scan_case_t cases[] = {
        {true, "1 2 3", {"3", "2"}},
        {true, "\"5 6 7\"", {"7", "6"}},
        {true, "", {"0", "0"}},
        {false, "1 2 3", {}},
    };
    for (const scan_case_t& c : cases) {
        SCOPED_TRACE(c.schedule);
        unlink(log.c_str());
        kavex_test::log_capture logged;
        pel::update_crontab_scanner(c.auto_scan, c.schedule);
        list_t expected{"update-crontab.sh"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(std::vector<list_t>{expected}, calls(log));
        EXPECT_EQ(!c.auto_scan, logged.has(LOG_INFO, gettext("Cleaning up scanning jobs schedule")));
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
        pel::update_crontab_scanner(true, "0 4 5");
        ADD_FAILURE() << "a failing scan script passed for done";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("no cron", e.what());
    }
    bool warned = false;
    for (const auto& l : logged.lines())
        warned = warned || (l.first == LOG_WARNING && l.second.find("no cron") != std::string::npos);
    EXPECT_TRUE(warned);
}

TEST(ParseSchedule, ReadsDayHourMinute) {
    struct parse_case_t {
        std::string text;
        int day, hour, minute;
    };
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
        SCOPED_TRACE(std::to_string(c.value.first) + "/" + std::to_string(c.value.second));
        ASSERT_TRUE(pel::store_crontab_updater(c.value));
        std::string expected;
        if (!c.fields.empty()) {
            for (const std::string& f : c.fields)
                expected += f + " ";
            expected += scripts + "update.sh # kavex updater\n";
        }
        EXPECT_EQ(expected, crontab_l());
    }
    pel::update_crontab_scanner(true, "1 2 3");
    EXPECT_EQ("3 2 * * * /opt/kavex/bin/kavex-pel --scan # kavex scheduled scan\n", crontab_l());
    pel::update_crontab_scanner(false, "1 2 3");
    EXPECT_EQ("", crontab_l());

    // crontab refuses a step of 0, and the refusal reaches the caller.
    const size_t before = pel::journal()->get_messages().size();
    EXPECT_FALSE(pel::store_crontab_updater({1, 0}));
    std::vector<pel::message_t> records = journalled(before);
    ASSERT_EQ(1u, records.size());
    EXPECT_NE(std::string::npos, records[0].text.find("bad minute")) << records[0].text;
}

TEST(CronTablesOuter, EntriesReachTheCrontab) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace needs root";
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
    pel::pel_process_sync_t inner("unshare", {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                              "mount --bind \"$1\" /var/spool/cron/crontabs && exec \"$2\" "
                                              "--gtest_filter=CronTables.InnerEntriesReachTheCrontab",
                                              "sh", spool.path(), self});
    inner.start();
    EXPECT_EQ(0, inner.get_status()) << inner.get_stdout() << inner.get_stderr();
    EXPECT_NE(std::string::npos, inner.get_stdout().find("[  PASSED  ] 1 test")) << inner.get_stdout();
}

} // namespace
