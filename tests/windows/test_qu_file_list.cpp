// The measures of the Quarantine page over a working list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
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
