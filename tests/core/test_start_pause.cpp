/*
 * Checks that pel::start_pause_ms takes a whole number from 0 to 2000 in KAVEX_TEST_START_PAUSE_MS
 * as given, and gives 2000 when the variable is unset, empty, above 2000, negative, only partly a
 * number or too big to read.
 */
#include <gtest/gtest.h>

#include "base/env_guard.h"
#include "core/start_pause.h"

namespace {

TEST(StartPause, StagedBuildTakesAShorterPauseFromTheEnvironment) {
    struct case_t {
        const char* value; // nullptr: unset
        unsigned int ms;
    };
    const case_t cases[] = {
        {nullptr, 2000},
        {"", 2000},
        {"0", 0},
        {"150", 150},
        {"2000", 2000},
        // Never longer than the program's own pause, and nothing half-read.
        {"2001", 2000},
        {"-1", 2000},
        {"abc", 2000},
        {"10ms", 2000},
        {"99999999999999999999", 2000},
    };
    for (const case_t& c : cases) {
        // Labels any failure with the row's value, because every row runs inside this one test.
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        env_guard_t env;
        if (c.value)
            env.set("KAVEX_TEST_START_PAUSE_MS", c.value);
        else
            env.unset("KAVEX_TEST_START_PAUSE_MS");
        EXPECT_EQ(c.ms, pel::start_pause_ms());
    }
}

} // namespace
