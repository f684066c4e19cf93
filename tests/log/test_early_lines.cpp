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
