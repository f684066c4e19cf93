/*
 * Checks the log sinks. The stdout and file sinks each write a dated line with the level name
 * padded to one column before the text. The file sink moves to a new file on each init and reports
 * an fopen failure with its errno and path. Lines from concurrent writers stay whole. The global
 * pel::logger drops messages below its level without building them. The syslog sink turns facility
 * and level names into numbers. Tests that match the braces first call set_pthread_id_name with an
 * empty name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/system/system_error.hpp>

#include "base/temp_dir.h"
#include "log/logger.h"
#include "log/pel_log.h"
#include "log/log_utils.h"

namespace {

// Reads the file from the start each time, so a test sees every line written so far; a missing
// file gives an empty vector.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(CoutSink, WritesPrefixAndText) {
    kavex::log::set_pthread_id_name("");
    kavex::log::cout_logger_t sink;
    testing::internal::CaptureStdout();
    sink.log(4, "disk full");
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the stdout line carries the bracketed number after the time; the file sink's lines go
    // straight to the braces.
    std::regex re(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[\d+\]\{\} WARNING: disk full\n$)");
    EXPECT_TRUE(std::regex_match(out, re)) << out;
}

TEST(FileSink, AppendsLinesAndReopens) {
    const temp_dir_t tmp;
    const std::string& dir = tmp.path();
    kavex::log::set_pthread_id_name("");
    kavex::log::file_logger_t sink;
    sink.init(dir + "/a.log");
    sink.log(3, "first");
    // A second init points later lines at b.log, and a.log keeps only the line written before it.
    sink.init(dir + "/b.log");
    sink.log(7, "second");
    auto a = read_lines(dir + "/a.log");
    auto b = read_lines(dir + "/b.log");
    ASSERT_EQ(1u, a.size());
    ASSERT_EQ(1u, b.size());
    EXPECT_TRUE(std::regex_match(a[0], std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \{\} ERROR  : first$)"))) << a[0];
    EXPECT_TRUE(std::regex_match(b[0], std::regex(R"(^.* \{\} DEBUG  : second$)"))) << b[0];
}

// Programs that read the log find every line's level in the same column,
// padded to seven characters, followed by ": ", whatever the text begins with
// (a level name of its own included).
TEST(Sinks, EveryLineKeepsItsPaddedLevelColumn) {
    const struct {
        int priority;
        const char* text;
        const char* line_end;
    } cases[] = {
        {3, "No such option /tmp", "{} ERROR  : No such option /tmp"},
        {3, "ERROR: its own level's name", "{} ERROR  : ERROR: its own level's name"},
        {7, "DEBUG: x", "{} DEBUG  : DEBUG: x"},
        {4, "ERROR: another level's name", "{} WARNING: ERROR: another level's name"},
        {6, "INFO:", "{} INFO   : INFO:"},
        {3, "ERRORS: 2", "{} ERROR  : ERRORS: 2"},
        {3, "error: lower case", "{} ERROR  : error: lower case"},
        {3, "ERROR", "{} ERROR  : ERROR"},
    };
    const temp_dir_t tmp;
    kavex::log::set_pthread_id_name("");
    kavex::log::file_logger_t file_sink;
    // One file collects every case, so each check reads only the last line written.
    file_sink.init(tmp / "sinks.log");
    kavex::log::cout_logger_t cout_sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        cout_sink.log(c.priority, c.text);
        const std::string out = testing::internal::GetCapturedStdout();
        // The stdout check allows anything between the bracketed number and the tail, and the tail
        // is compared separately with ends_with.
        EXPECT_TRUE(std::regex_match(out, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[\d+\].*\n$)"))) << out;
        EXPECT_TRUE(ends_with(out, std::string(c.line_end) + "\n")) << out;
        file_sink.log(c.priority, c.text);
        const auto lines = read_lines(tmp / "sinks.log");
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        EXPECT_TRUE(ends_with(last, c.line_end)) << last;
        EXPECT_TRUE(std::regex_match(last, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \{.*)"))) << last;
    }
}

TEST(FileSink, InitFailureNamesThePath) {
    kavex::log::file_logger_t sink;
    try {
        sink.init("/nonexistent-dir/x.log");
        FAIL();
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(ENOENT, e.code().value());
        // rfind at position 0 tests that the message starts with the prefix, whatever the system
        // error text after it is.
        EXPECT_EQ(0, std::string(e.what()).rfind("fopen: /nonexistent-dir/x.log", 0)) << e.what();
    }
}

TEST(FileSink, ConcurrentLinesStayWhole) {
    const temp_dir_t tmp;
    const std::string& dir = tmp.path();
    kavex::log::file_logger_t sink;
    sink.init(dir + "/c.log");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < 500; ++i)
                sink.log(6, "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& t : threads)
        t.join();
    auto lines = read_lines(dir + "/c.log");
    ASSERT_EQ(2000u, lines.size());
    for (const auto& l : lines)
        ASSERT_TRUE(std::regex_match(l, std::regex(R"(^.*\} INFO   : thread \d line \d+$)"))) << l;
}

TEST(GlobalLogger, LevelFiltersAtCallSite) {
    std::vector<std::pair<unsigned long, std::string>> seen;
    auto c = pel::logger.signal.connect([&](const unsigned long& p, const std::string& t) { seen.emplace_back(p, t); });
    const unsigned long old = pel::logger.level;
    // LOG_WARNING is 4 here, as the check on seen[0].first shows, so the LOG_INFO call below is
    // filtered out.
    pel::logger.level = LOG_WARNING;
    int built = 0;
    auto text = [&] {
        ++built;
        return "x";
    };
    // The text is never evaluated when the level is filtered, so built must stay 0.
    PEL_LOG(LOG_INFO, text());
    PEL_LOG(LOG_WARNING, "kept " << 1);
    // The level is restored and the slot disconnected before any ASSERT can return early, so later
    // tests get the logger as it was.
    pel::logger.level = old;
    c.disconnect();
    EXPECT_EQ(0, built);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(4u, seen[0].first);
    EXPECT_EQ("kept 1", seen[0].second);
}

TEST(SyslogSink, UsesConfiguredFacilityAndPriority) {
    kavex::log::syslog_logger_t sink;
    sink.init("kavex-pel-test", "local3", "debug");
    // 152 is syslog's local3 facility (19 shifted left by three), and 7 is debug.
    EXPECT_EQ(152, sink.facility());
    EXPECT_EQ(7, sink.priority());
    sink.log(4, "syslog line"); // must not crash without a syslog daemon
}
