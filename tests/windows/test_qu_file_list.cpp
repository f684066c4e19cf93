// The measures of the Quarantine page over a working list.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include <boost/make_shared.hpp>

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
        EXPECT_EQ(c.days, pel::qu_age_in_days(c.then, c.now)) << c.then;
    env.unset("TZ");
    tzset();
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
