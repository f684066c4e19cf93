/*
 * Checks the process-wide logger: each line's timestamp shape, pid, level name and text on stderr,
 * the names of levels 0 to 4, and that levels below the verbosity are dropped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>

#include "kavexdc/kavexd_log.h"

namespace {

// Saves the shared logger's verbosity and puts it back on scope exit, so a test that changes it
// leaves later tests unaffected.
struct verbosity_guard_t {
    verbosity_guard_t() : saved(current_logger().verbosity()) {}
    ~verbosity_guard_t() { current_logger().verbosity(saved); }
    log_t::verbosity_t saved;
};

} // namespace

TEST(KavexdLog, LineHasTimePidLevelAndText) {
    verbosity_guard_t guard;
    current_logger().verbosity(log_t::debug);
    testing::internal::CaptureStderr();
    current_logger().log(log_t::warning, "disk full");
    const std::string out = testing::internal::GetCapturedStderr();
    // "2012-Mar-05 14:03:22 [pid] Warning: disk full"
    const std::string shape = "dddd-Aaa-dd dd:dd:dd";
    // Ensures every index of the shape is inside the output before it is read.
    ASSERT_GT(out.size(), shape.size()) << out;
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = out[i];
        // 'd' must be a digit, 'A' uppercase, 'a' lowercase, and any other character must match
        // itself.
        const bool fits = shape[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                          : shape[i] == 'A' ? std::isupper(static_cast<unsigned char>(c)) != 0
                          : shape[i] == 'a' ? std::islower(static_cast<unsigned char>(c)) != 0
                                            : c == shape[i];
        EXPECT_TRUE(fits) << "at " << i << ": " << out;
    }
    EXPECT_EQ(" [" + std::to_string(getpid()) + "] Warning: disk full\n", out.substr(shape.size()));
}

TEST(KavexdLog, LevelNames) {
    EXPECT_STREQ("Debug", log_t::level_name(0));
    EXPECT_STREQ("Info", log_t::level_name(1));
    EXPECT_STREQ("Notice", log_t::level_name(2));
    EXPECT_STREQ("Warning", log_t::level_name(3));
    EXPECT_STREQ("Error", log_t::level_name(4));
    // Numbers outside 0 to 4, on either side, give "?".
    EXPECT_STREQ("?", log_t::level_name(5));
    EXPECT_STREQ("?", log_t::level_name(-1));
}

TEST(KavexdLog, LevelsBelowVerbosityAreDropped) {
    verbosity_guard_t guard;
    current_logger().verbosity(log_t::warning);
    testing::internal::CaptureStderr();
    // Notice ranks below warning, so only the error line appears.
    current_logger().log(log_t::notice, "hidden");
    current_logger().log(log_t::error, "shown");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, out.find("hidden"));
    EXPECT_NE(std::string::npos, out.find("Error: shown\n"));
}
