/*
 * Checks the log helpers: level and facility names, read with case and surrounding blanks ignored;
 * level numbers named in table order; the line prefix built from option bits; and local time
 * formatting.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "log/log_utils.h"

using namespace kavex::log;

TEST(LogLevels, NamesMapToPriorities) {
    struct row {
        const char* name;
        int priority;
    } rows[] = {
        {"error", 3},   {"quiet", 3}, {"warning", 4}, {"alert", 4},     {"info", 6},
        {"verbose", 6}, {"debug", 7}, {"DEBUG", 7},   {"  Info \t", 6}, {"ALERT", 4},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.priority, get_level(r.name)) << r.name;
}

TEST(LogLevels, UnknownNameKeepsItUntrimmed) {
    try {
        get_level(" loud");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is "unknown log level:" followed by the name as given, so the leading blank
        // of " loud" becomes the space after the colon.
        EXPECT_STREQ("unknown log level: loud", e.what());
    }
}

TEST(LogLevels, LevelNamesFollowTableOrder) {
    const char* expected[] = {"EMERG", "ALERT", "CRIT", "ERROR", "WARNING", "NOTICE", "INFO", "DEBUG"};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(expected[p], get_level_name(p));
}

TEST(LogFacilities, KnownAndUnknown) {
    EXPECT_EQ(8, get_facility("user"));
    EXPECT_EQ(128, get_facility(" LOCAL0 "));
    EXPECT_EQ(184, get_facility("local7"));
    testing::internal::CaptureStderr();
    // An unknown facility writes a notice to stderr and gives 24 instead of throwing.
    EXPECT_EQ(24, get_facility("nowhere"));
    EXPECT_EQ("unknown syslog facility:nowhere\n", testing::internal::GetCapturedStderr());
}

TEST(LogPrefix, PadsLevelNamesToSevenCharacters) {
    set_pthread_id_name("");
    // Level names are padded to seven characters, the length of WARNING; with no level bit, only
    // the thread name in braces and a blank remain.
    EXPECT_EQ("{} ERROR  ", get_info(opt_level, 3));
    EXPECT_EQ("{} DEBUG  ", get_info(opt_level, 7));
    EXPECT_EQ("{} INFO   ", get_info(opt_level, 6));
    EXPECT_EQ("{} NOTICE ", get_info(opt_level, 5));
    EXPECT_EQ("{} WARNING", get_info(opt_level, 4));
    EXPECT_EQ("{} ", get_info(0, 4));
}

TEST(LogPrefix, TimePidAndEuidInOrder) {
    set_pthread_id_name("main");
    const std::string line = get_info(opt_time | opt_pid | opt_euid | opt_level, 6);
    std::regex re(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[(\d+)\]\((\d+)\)\{main\} INFO   $)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, re)) << line;
    EXPECT_EQ(std::to_string(getpid()), m[1].str());
    EXPECT_EQ(std::to_string(geteuid()), m[2].str());
}

TEST(LogPrefix, UnnamedThreadShowsItsId) {
    std::string line, id;
    std::thread t([&] {
        // This thread has no name set, so the braces hold pthread_self as an unsigned number.
        line = get_info(0, 6);
        id = std::to_string(static_cast<unsigned long>(pthread_self()));
    });
    t.join();
    EXPECT_EQ("{" + id + "} ", line);
}

TEST(LogTime, FormatsLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 86400 seconds is one day after the epoch, so under UTC this is midnight of 2 January 1970.
    EXPECT_EQ("1970/01/02 00:00:00", get_format_local_time("%Y/%m/%d %H:%M:%S", 86400));
}
