/*
 * Checks how kavex_bases reads an update time from a stamp file and grades its age, and how both
 * avoid repeating the same log line. log_capture sets the global logger's level and records every
 * line the logger's signal carries. Its destructor restores the old level, so each test sees
 * exactly what is emitted at the level it chose. The fixture writes each stamp to a fresh numbered
 * file in its temporary folder, so no two cases share a path.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/kavex_bases.h"
#include "log/logger.h"
#include "log/pel_log.h"
#include "temp_dir.h"

namespace {

// Lines the global logger emits while it lives, at the given level.
class log_capture {
public:
    explicit log_capture(unsigned long level) : old_level_(pel::logger.level) {
        pel::logger.level = level;
        conn_ = pel::logger.signal.connect(
            [this](const unsigned long& p, const std::string& t) { lines.emplace_back(p, t); });
    }
    // Disconnecting before restoring the level keeps the lambda, which captures this, from running
    // after the capture is destroyed.
    ~log_capture() {
        conn_.disconnect();
        pel::logger.level = old_level_;
    }
    std::vector<std::pair<unsigned long, std::string>> lines;

private:
    unsigned long old_level_;
    boost::signals2::connection conn_;
};

class KavexBases : public ::testing::Test {
protected:
    std::string stamp(const std::string& content) {
        // stamps_ gives the names timestamp0, timestamp1 and so on, one per call.
        return dir_.write("timestamp" + std::to_string(stamps_++), content);
    }
    temp_dir_t dir_;
    int stamps_ = 0;
};

} // namespace

TEST_F(KavexBases, TimeFromStampFile) {
    // get_time skips leading whitespace and reads the digits that follow, so "  \n 42 trailing
    // words" gives 42 and "17abc" gives 17. No digits at all, or a value that does not fit time_t,
    // gives 0.
    const std::pair<const char*, time_t> cases[] = {
        {"1765500000\n", 1765500000},
        {"1765500000", 1765500000},
        {"  \n 42 trailing words", 42},
        {"17abc", 17},
        {"abc", 0},
        {"", 0},
        {"\n\n", 0},
        // Beyond time_t: not a time.
        {"99999999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, kavex_bases::get_time(stamp(c.first))) << c.first;
}

TEST_F(KavexBases, MissingStampFileIsLoggedAsInformation) {
    const std::string missing = dir_ / "none";
    {
        // At level 6 the priority-6 line is emitted; at level 5 below, the same miss produces
        // nothing, so a missing stamp is logged only as information.
        log_capture log(6);
        EXPECT_EQ(0, kavex_bases::get_time(missing));
        ASSERT_EQ(1u, log.lines.size());
        EXPECT_EQ(6u, log.lines[0].first);
        EXPECT_EQ("cannot get bases date: " + missing + " - " + strerror(ENOENT), log.lines[0].second);
    }
    log_capture quiet(5);
    EXPECT_EQ(0, kavex_bases::get_time(missing));
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(KavexBasesState, AgeBoundaries) {
    const time_t now = 1765500000;
    // 259200 s is 3 days and 1209600 s is 14 days. An age of up to 3 days inclusive gives 0, up to
    // 14 days gives 1, older gives 2, and any time after now gives 3. now - LONG_MIN would
    // overflow a long, yet it still gives 2.
    const std::pair<time_t, int> cases[] = {
        {now, 0},
        {now - 259200, 0},
        {now - 259201, 1},
        {now - 1209600, 1},
        {now - 1209601, 2},
        {0, 2},
        {-1, 2},
        // Far in the past without overflowing the age.
        {LONG_MIN, 2},
        {now + 1, 3},
        {LONG_MAX, 3},
    };
    // Level 0 keeps the priority-4 warnings for the future cases from being emitted.
    log_capture log(0);
    for (const auto& c : cases)
        EXPECT_EQ(c.second, kavex_bases::get_state(c.first, now)) << c.first;
}

TEST(KavexBasesState, FutureIsWarnedAbout) {
    {
        log_capture log(4);
        // One hour ahead of the real clock is enough to count as the future.
        EXPECT_EQ(3, kavex_bases::get_state(time(nullptr) + 3600));
        ASSERT_EQ(1u, log.lines.size());
        EXPECT_EQ(4u, log.lines[0].first);
        EXPECT_EQ("Last update occured in the future. Check your system time.", log.lines[0].second);
    }
    // Level 3 drops the priority-4 warning, and a past time produces no line at all.
    log_capture quiet(3);
    EXPECT_EQ(3, kavex_bases::get_state(time(nullptr) + 3600));
    EXPECT_TRUE(quiet.lines.empty());
    // Against the real clock: the epoch is long past.
    EXPECT_EQ(2, kavex_bases::get_state(0));
    EXPECT_TRUE(quiet.lines.empty());
}

// The control panel reads the time stamp every ten seconds: a stamp that
// cannot be read is said once, again when the reason changes, and again
// when it comes back after it could be read.
TEST_F(KavexBases, AnUnreadableStampIsSaidOnceUntilItChanges) {
    const std::string missing = dir_ / "none";
    const std::string other = dir_ / "other";
    const auto said = [](const std::string& path) {
        return "cannot get bases date: " + path + " - " + strerror(ENOENT);
    };
    // Each step checks the cumulative list of lines. Three misses of missing say it once, and the
    // switch to other says it. Reading other succeeds silently, and losing it again says it a
    // second time.
    log_capture log(7);
    const struct {
        std::string path;
        bool exists;
        std::vector<std::string> lines_after;
    } steps[] = {
        {missing, false, {said(missing)}},
        {missing, false, {said(missing)}},
        {missing, false, {said(missing)}},
        {other, false, {said(missing), said(other)}},
        {other, false, {said(missing), said(other)}},
        {other, true, {said(missing), said(other)}},
        {other, false, {said(missing), said(other), said(other)}},
        {other, false, {said(missing), said(other), said(other)}},
    };
    for (const auto& step : steps) {
        // unlink of a path that is already gone simply fails, which leaves the file absent as the
        // step wants.
        if (step.exists)
            dir_.write("other", "1765500000\n");
        else
            ::unlink(step.path.c_str());
        EXPECT_EQ(step.exists ? 1765500000 : 0, kavex_bases::get_time(step.path));
        std::vector<std::string> texts;
        for (const auto& l : log.lines)
            texts.push_back(l.second);
        EXPECT_EQ(step.lines_after, texts);
    }
}

TEST(KavexBasesState, AClockBehindTheUpdateIsWarnedAboutOnceUntilItClears) {
    log_capture log(4);
    const time_t ahead = time(nullptr) + 3600;
    // The warning comes once while the clock stays behind, even for the later time ahead + 1. The
    // past time 0 clears it silently, so the next future time warns again and takes the count to
    // 2.
    const std::pair<time_t, std::size_t> steps[] = {
        {ahead, 1}, {ahead, 1}, {ahead + 1, 1}, {0, 1}, {ahead, 2}, {ahead, 2},
    };
    for (const auto& step : steps) {
        kavex_bases::get_state(step.first);
        EXPECT_EQ(step.second, log.lines.size()) << step.first;
    }
}
