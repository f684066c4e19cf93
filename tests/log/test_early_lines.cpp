// Lines said before start-up connects the configured log: the terminal shows
// them at once, the configured log receives them when it is connected, each
// of them once.
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <utility>
#include <vector>

#include "log/early_lines.h"
#include "log/logger.h"

namespace {

typedef std::vector<std::pair<unsigned long, std::string>> lines_t;

// A logger of the test's own with a terminal already connected, as main
// leaves pel::logger.
struct started_logger_t {
    started_logger_t() : logger(LOG_WARNING), early(logger) {
        logger.signal.connect(
            [this](const unsigned long& priority, const std::string& text) { terminal.emplace_back(priority, text); });
    }
    kavex::log::logger_t logger;
    pel::early_lines_t early;
    lines_t terminal;
    lines_t configured;
    pel::early_lines_t::sink_t configured_sink() {
        return [this](unsigned long priority, const std::string& text) { configured.emplace_back(priority, text); };
    }
};

} // namespace

TEST(EarlyLines, TheConfiguredLogReceivesWhatWasSaidBeforeItOnceAndTheTerminalNothingAgain) {
    started_logger_t s;
    s.early.log(LOG_WARNING, "bad value");
    s.early.log(LOG_ERR, "worse value");
    EXPECT_EQ((lines_t{{LOG_WARNING, "bad value"}, {LOG_ERR, "worse value"}}), s.terminal);

    s.early.connect(s.configured_sink());
    EXPECT_EQ((lines_t{{LOG_WARNING, "bad value"}, {LOG_ERR, "worse value"}}), s.configured);
    EXPECT_EQ(2u, s.terminal.size());

    // Said once the log is there: to both at once, and not kept.
    s.early.log(LOG_WARNING, "later value");
    EXPECT_EQ(3u, s.configured.size());
    EXPECT_EQ(3u, s.terminal.size());
    lines_t second;
    s.early.connect(
        [&second](unsigned long priority, const std::string& text) { second.emplace_back(priority, text); });
    EXPECT_EQ((lines_t{}), second);
    EXPECT_EQ(3u, s.configured.size());
}

// The configured log is handed what its level lets through, the level being
// the configured one by then.
TEST(EarlyLines, TheConfiguredLevelDecidesWhatTheLogIsHanded) {
    started_logger_t s;
    s.early.log(LOG_WARNING, "a warning");
    s.early.log(LOG_ERR, "an error");
    s.logger.level = LOG_ERR;
    s.early.connect(s.configured_sink());
    EXPECT_EQ((lines_t{{LOG_ERR, "an error"}}), s.configured);
}

// What is said before the log is opened is kept within bounds, the first
// lines first; the log learns how many lines it was not handed. The terminal
// has seen every one.
TEST(EarlyLines, ABoundedPartIsKeptAndTheLogToldHowMuchWasNot) {
    const std::string long_line(pel::early_lines_t::max_bytes / 4, 'x');
    const struct {
        const char* name;
        std::vector<std::string> said;
        size_t handed; // the first lines said
        size_t not_kept;
    } cases[] = {
        {"lines within the bounds", std::vector<std::string>(pel::early_lines_t::max_lines, "bad value"),
         pel::early_lines_t::max_lines, 0},
        {"more lines than the bound", std::vector<std::string>(pel::early_lines_t::max_lines + 3, "bad value"),
         pel::early_lines_t::max_lines, 3},
        {"more bytes than the bound", std::vector<std::string>(6, long_line), 4, 2},
        // Nothing after it either: the log is handed what was said first.
        {"one line longer than the bound",
         {"first", std::string(pel::early_lines_t::max_bytes + 1, 'y'), "last"},
         1,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started_logger_t s;
        for (const std::string& text : c.said)
            s.early.log(LOG_WARNING, text);
        EXPECT_EQ(c.said.size(), s.terminal.size());
        s.early.connect(s.configured_sink());
        lines_t expected;
        for (size_t i = 0; i < c.handed; ++i)
            expected.emplace_back(LOG_WARNING, c.said[i]);
        if (c.not_kept > 0)
            expected.emplace_back(LOG_WARNING, std::to_string(c.not_kept) +
                                                   " more lines said before this log was opened were not kept");
        EXPECT_TRUE(expected == s.configured) << s.configured.size() << " lines handed";
    }
}
