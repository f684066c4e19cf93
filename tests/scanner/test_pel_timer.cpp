#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/pel_timer.h"

namespace {

// A stopwatch on a clock the test moves.
class test_timer_t : public pel::pel_timer_t {
public:
    time_t now = 1000;
    time_t cur_time() const override { return now; }
};

struct step_t {
    const char* what; // "start", "stop", "reset" or "wait"
    int seconds;      // for "wait"
    int64_t expected; // get() after the step
};

} // namespace

TEST(PelTimer, Table) {
    const std::vector<std::vector<step_t>> cases = {
        {{"wait", 5, 0}},
        {{"start", 0, 0}, {"wait", 3, 3}, {"stop", 0, 3}, {"wait", 10, 3}},
        // A pause is not counted; a second start while running changes nothing.
        {{"start", 0, 0},
         {"wait", 2, 2},
         {"stop", 0, 2},
         {"wait", 7, 2},
         {"start", 0, 2},
         {"wait", 4, 6},
         {"start", 0, 6},
         {"wait", 1, 7}},
        // A second stop changes nothing.
        {{"start", 0, 0}, {"wait", 2, 2}, {"stop", 0, 2}, {"wait", 5, 2}, {"stop", 0, 2}},
        // reset while running starts over from now and keeps running.
        {{"start", 0, 0}, {"wait", 4, 4}, {"reset", 0, 0}, {"wait", 3, 3}},
        // reset while stopped forgets and stays stopped.
        {{"start", 0, 0},
         {"wait", 4, 4},
         {"stop", 0, 4},
         {"reset", 0, 0},
         {"wait", 3, 0},
         {"start", 0, 0},
         {"wait", 2, 2}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        test_timer_t t;
        for (size_t s = 0; s < cases[c].size(); ++s) {
            const step_t& step = cases[c][s];
            const std::string what = step.what;
            if (what == "start")
                t.start();
            else if (what == "stop")
                t.stop();
            else if (what == "reset")
                t.reset();
            else
                t.now += step.seconds;
            EXPECT_EQ(step.expected, t.get()) << "case " << c << " step " << s << " (" << what << ")";
        }
    }
}

TEST(PelTimer, RealClockGivesWholeSecondsFromTheEpoch) {
    pel::pel_timer_t t;
    const time_t before = ::time(nullptr);
    const time_t now = t.cur_time();
    EXPECT_LE(before, now);
    EXPECT_LE(now, ::time(nullptr));
}

TEST(PelTimer, ASharedClockReplacesTheRealOneUntilTakenAway) {
    pel::pel_timer_t t;
    pel::pel_timer_t::set_clock([]() -> time_t { return 7200; });
    t.start();
    EXPECT_EQ(7200, t.cur_time());
    pel::pel_timer_t::set_clock([]() -> time_t { return 7200 + 360000; });
    EXPECT_EQ(360000, t.get());
    pel::pel_timer_t::set_clock(nullptr);
    EXPECT_LE(::time(nullptr) - 1, t.cur_time());
}
