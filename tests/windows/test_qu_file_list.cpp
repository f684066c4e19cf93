// The measures of the Quarantine page over a working list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "windows/qu_file_list.h"
#include "windows/qu_free_space.h"

namespace {

time_t utc(int year, int month, int day) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return timegm(&t);
}

TEST(QuFileList, AgesCountYearsOf365Days) {
    env_guard_t env;
    env.set("TZ", "UTC");
    tzset();
    const struct {
        time_t then, now;
        int days;
    } cases[] = {
        {utc(2023, 3, 1), utc(2023, 3, 1), 0},
        {utc(2023, 3, 1), utc(2023, 3, 11), 10},
        {utc(2023, 12, 31), utc(2024, 1, 1), 1},
        // The last day of a leap year is day 365 of it.
        {utc(2024, 12, 31), utc(2025, 1, 1), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boost::optional<int64_t>(c.days), pel::qu_age_in_days(c.then, c.now)) << c.then;
    env.unset("TZ");
    tzset();
}

// Information files are written by other programs too: a time or an arrival
// that no calendar reads (beyond the years the local time can say) gives the
// entry no date, so that it is never taken for an old one; any date the
// calendar reads, however far, is one.
TEST(QuFileList, AnEntryWhoseTimeOrArrivalNoCalendarReadsHasNoDate) {
    env_guard_t env;
    env.set("TZ", "UTC");
    tzset();
    const int64_t largest = std::numeric_limits<int64_t>::max();
    const int64_t smallest = std::numeric_limits<int64_t>::min();
    // The last second whose year can be written, and the last whose year a
    // struct tm holds, beyond that.
    const int64_t last_written = 67767976233532799;
    const int64_t last_held = 67768036191676799;
    const int64_t now = utc(2025, 6, 1);
    const int64_t day = 24 * 60 * 60;
    const struct {
        const char* name;
        int64_t time, arrival;
        // What the list shows; "unknown date" where there is none.
        std::string shown;
        // Its age in days at `now`, where it has one.
        boost::optional<int64_t> age;
    } cases[] = {
        {"a day old", now - day, 0, "2025/05/31 12:00:00 ", 1},
        {"arrived later than its time", now - 40 * day, now - day, "2025/04/22 12:00:00 ", 1},
        {"an arrival earlier than its time", now - day, now - 40 * day, "2025/05/31 12:00:00 ", 1},
        {"an arrival far ahead", now - 40 * day, 67768036191676800, "unknown date", boost::none},
        {"an arrival of the largest number", now - 40 * day, largest, "unknown date", boost::none},
        {"an arrival far back", now - 40 * day, smallest, "unknown date", boost::none},
        {"a time far ahead", 67768036191676800, 0, "unknown date", boost::none},
        {"a time of the largest number", largest, 0, "unknown date", boost::none},
        {"a time far back", smallest, 0, "unknown date", boost::none},
        {"a time before 1970", -day, 0, "1969/12/31 00:00:00 ", 20227},
        {"the end of the year 9999", 253402300799, 0, "9999/12/31 23:59:59 ", -2910723},
        {"the last second whose year can be written", last_written, 0, "2147483647/12/31 23:59:59 ",
         int64_t(-783830792243)},
        {"the last second a struct tm holds", last_held, 0, "unknown date", boost::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pel::qu_file_t::qu_file_status_t status;
        status.time = c.time;
        status.arrival = c.arrival;
        EXPECT_EQ(c.shown, pel::qu_date_text(status));
        const boost::optional<time_t> since = pel::qu_kept_since(status);
        EXPECT_EQ(c.age.has_value(), since.has_value());
        if (since) {
            EXPECT_EQ(c.age, pel::qu_age_in_days(*since, static_cast<time_t>(now)));
        }
    }
    env.unset("TZ");
    tzset();
}

// Above the size limit the oldest entries are offered first: an entry of no
// date is not known to be old, and comes after every other.
TEST(QuFileList, EntriesOfNoDateAreOfferedLast) {
    const auto entry = [](const std::string& name, int64_t time) {
        auto file = boost::make_shared<pel::qu_file_t>();
        file->status.quarantine_name = name;
        file->status.time = time;
        return file;
    };
    pel::qu_file_list_t list = {entry("new", 1700000000), entry("far back", std::numeric_limits<int64_t>::min()),
                                entry("old", 1600000000), entry("far ahead", 67768036191676800)};
    pel::qu_sort_by_date(list);
    std::vector<std::string> order;
    for (const auto& f : list)
        order.push_back(f->status.quarantine_name);
    EXPECT_EQ((std::vector<std::string>{"old", "new", "far back", "far ahead"}), order);
}

// An information file whose "time" or "arrival" cannot be read, listed from
// the store: the entry's date is unknown, not the moment of listing, and
// what follows the date is read all the same (the state, the original path,
// the report and root's mark are what the person needs to see and restore
// the entry). Such an entry, or one whose information stopped at a bad
// number after its date, is never old: the clean-up by age keeps the
// backup, and above the size limit it is offered after every entry of a
// date read whole. A date read whole, however far back, ages the entry.
// Each bad file gives one alert.
struct date_row_t {
    std::string name;
    // The line spoiled ("time", "arrival" or "mode") and its value; no
    // value: the line is missing. Without an arrival row, none is written.
    std::string line;
    boost::optional<std::string> value;
    bool backup;
    // What the Time column shows.
    std::string shown;
    // The entry has an age, of a date in 2001: a backup is removed by the
    // clean-up, and above the size limit the entry is offered before a
    // newer one.
    bool ages;
    // The reading went on past the date (state, report, root's mark read).
    bool read_on;
    // The file is reported as one that cannot be read whole.
    bool alert;
};

std::ostream& operator<<(std::ostream& out, const date_row_t& row) { return out << row.name; }

const char* const old_shown = "2001/09/09 01:46:40 ";
const int64_t old_time = 1000000000;

std::vector<date_row_t> date_rows() {
    struct way_t {
        const char* name;
        const char* line;
        boost::optional<std::string> value;
        // Read whole, of a date: the entry ages.
        bool ages;
        const char* shown;
    };
    const char* const unknown = "unknown date";
    const way_t ways[] = {
        {"time_missing", "time", boost::none, false, unknown},
        {"time_empty", "time", std::string(), false, unknown},
        {"time_letters", "time", std::string("yesterday"), false, unknown},
        {"time_of_20_digits", "time", std::string("10000000000000000000"), false, unknown},
        {"time_a_fraction", "time", std::string("1000000000.5"), false, unknown},
        {"time_negative", "time", std::string("-86400"), true, "1969/12/31 00:00:00 "},
        {"time_good", "time", std::to_string(old_time), true, old_shown},
        {"arrival_missing", "arrival", boost::none, true, old_shown},
        {"arrival_empty", "arrival", std::string(), false, unknown},
        {"arrival_letters", "arrival", std::string("tomorrow"), false, unknown},
        {"arrival_of_20_digits", "arrival", std::string("99999999999999999999"), false, unknown},
        {"arrival_a_fraction", "arrival", std::string("1000086400.25"), false, unknown},
        {"arrival_negative", "arrival", std::string("-5"), true, old_shown},
        {"arrival_good", "arrival", std::to_string(old_time + 86400), true, old_shown},
        // Read up to a bad number after the date: the date shows, what
        // follows keeps its defaults (no state), and the entry never ages.
        {"mode_missing_after_a_good_time", "mode", boost::none, false, old_shown},
    };
    std::vector<date_row_t> rows;
    for (const auto& way : ways)
        for (const bool backup : {true, false}) {
            const std::string line = way.line;
            rows.push_back({std::string(way.name) + (backup ? "_on_a_backup" : "_on_an_ordinary_entry"), line,
                            way.value, backup, way.shown, way.ages, line != "mode", !way.ages});
        }
    return rows;
}

// The information as this program writes it, with the row's line spoiled.
std::string info_of(const date_row_t& row, const std::string& stored) {
    const auto line = [&](const std::string& key, const std::string& value) -> std::string {
        if (key != row.line)
            return key + " = " + value + "\n";
        return row.value ? key + " = " + *row.value + "\n" : std::string();
    };
    return line("time", std::to_string(old_time)) + "quarantine_name = " + stored + "\n" +
           "original_name = /home/pat/t/x.bin\n" + line("mode", "33188") +
           "uid = 1000\ngid = 1000\nvirus_list = EICAR\next_virus_list = \nprocess = kavex-pel\np_uid = 0\n"
           "p_gid = 0\ntype = \n" +
           "state = " + (row.backup ? "temp" : "") + "\n" + "report = /home/pat/t/x.bin infected with EICAR\\n\n" +
           (row.line == "arrival" ? line("arrival", "") : std::string()) + "taken_by_root = 1\n";
}

class QuFileListDates : public testing::TestWithParam<date_row_t> {
protected:
    void SetUp() override {
        env.set("TZ", "UTC");
        tzset();
    }
    void TearDown() override {
        env.unset("TZ");
        tzset();
    }
    env_guard_t env;
    temp_dir_t tmp;
};

TEST_P(QuFileListDates, AgeOnlyByDatesReadWholeAndShowWhatWasRead) {
    const date_row_t& row = GetParam();
    const std::string store = tmp / "quarantine";
    ASSERT_EQ(0, mkdir(store.c_str(), 0700));
    write_text(store + "/x.bin", "stored");
    write_text(store + "/x.bin__file_info", info_of(row, store + "/x.bin"));
    // An entry of a good date, newer than the row's: an entry that ages is
    // offered before it.
    write_text(store + "/y.bin", "stored");
    write_text(store + "/y.bin__file_info", "time = " + std::to_string(std::time(nullptr) - 86400) +
                                                "\nquarantine_name = " + store +
                                                "/y.bin\noriginal_name = /y.bin\n"
                                                "mode = 33188\nuid = 0\ngid = 0\np_uid = 0\np_gid = 0\n");

    testing::internal::CaptureStderr();
    pel::qu_file_list_t list =
        pel::quarantine_t(store, 0600, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)).get_file_list();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(2u, list.size());
    const pel::qu_file_t::qu_file_status_t& status = list.front()->status;

    EXPECT_EQ(row.shown, pel::qu_date_text(status));
    EXPECT_EQ("/home/pat/t/x.bin", status.original_name);
    EXPECT_EQ(store + "/x.bin", status.quarantine_name);
    EXPECT_EQ(row.read_on && row.backup ? "temp" : "", status.state);
    EXPECT_EQ(row.read_on ? "/home/pat/t/x.bin infected with EICAR\n" : "", status.report);
    EXPECT_EQ(row.read_on, status.taken_by_root);
    EXPECT_EQ(row.backup && row.ages, pel::qu_old_backup(status, 30, std::time(nullptr)));

    // Above the size limit.
    pel::qu_sort_by_date(list);
    EXPECT_EQ(row.ages ? store + "/x.bin" : store + "/y.bin", list.front()->status.quarantine_name);

    const std::string alert = "quarantine (Alert): cannot set information from file: " + store + "/x.bin__file_info - ";
    if (row.alert) {
        EXPECT_EQ(0u, err.find(alert)) << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    } else {
        EXPECT_EQ("", err);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, QuFileListDates, testing::ValuesIn(date_rows()),
                         [](const testing::TestParamInfo<date_row_t>& info) { return info.param.name; });

class QuPercent : public testing::Test {
protected:
    void TearDown() override { pel::qu_fs_info_source() = &pel_utils::fs_info; }

    pel::qu_file_list_t list_of(const std::string& content) {
        write_text(tmp / "x.bin", content);
        return {boost::make_shared<pel::qu_file_t>(tmp / "x.bin", true)};
    }
    temp_dir_t tmp;
};

TEST_F(QuPercent, IsTheShareOfTheFreeSpaceAndZeroWhenThatIsUnknown) {
    EXPECT_EQ(0, pel::qu_percent({}));
    set_qu_free_space(1000, 400);
    EXPECT_DOUBLE_EQ(25.0, pel::qu_percent(list_of(std::string(100, 'x'))));
    EXPECT_TRUE(pel::quarantine_size_exceeded(list_of(std::string(100, 'x')), 24));
    EXPECT_FALSE(pel::quarantine_size_exceeded(list_of(std::string(100, 'x')), 25));
    EXPECT_EQ(0, pel::qu_percent(list_of("")));
    // A full disk.
    set_qu_free_space(1000, 0);
    EXPECT_TRUE(std::isinf(pel::qu_percent(list_of("x"))));
    // statfs failed.
    set_qu_free_space(0, 0);
    EXPECT_EQ(0, pel::qu_percent(list_of("x")));
    EXPECT_FALSE(pel::quarantine_size_exceeded(list_of("x"), 0));
}

} // namespace

namespace {

// An entry is found by its name in the store as basename reads its path
// (behaviour kept as the look-up became one without copies).
TEST(QuFileList, AnEntryIsFoundByItsNameInTheStore) {
    const struct {
        const char* path;
        const char* name;
        bool found;
    } cases[] = {
        {"/q/x.bin", "x.bin", true},
        {"/q/ax.bin", "x.bin", false},
        {"/q/x.bin", "bin", false},
        {"/q/x.bin", "q/x.bin", false},
        {"x.bin", "x.bin", true},
        {"/q/x.bin/", "x.bin", true},
        {"/q/", "q", true},
        {"/", "/", true},
        {"", ".", true},
        {"/q/x.bin", "", false},
    };
    for (const auto& c : cases) {
        auto file = boost::make_shared<pel::qu_file_t>();
        file->status.quarantine_name = c.path;
        EXPECT_EQ(c.found, pel::qu_file_list_find_by_basename(c.name)(file)) << c.path << " " << c.name;
    }
}

} // namespace
