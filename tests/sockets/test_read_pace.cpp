// A peer's pace while its command is not whole: it keeps its connection
// while each stall period brings the floor's bytes, nothing stops for the
// stall limit and the deadline has not passed; a wait the server made it do
// is not counted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "sockets/read_pace.h"

namespace {

using kavex::ipc::read_pace_t;
using ms = std::chrono::milliseconds;

TEST(ReadPace, KeepsUpWhileEachPeriodBringsTheFloor) {
    kavex::ipc::server_limits_t limits;
    limits.read_stall_ms = 1000;
    limits.read_floor_bytes_per_s = 1000;
    limits.read_timeout_ms = 10000;
    const read_pace_t::clock_type::time_point t0;
    const struct {
        const char* what;
        // Bytes that came, each at a time in ms.
        std::vector<std::pair<int, std::size_t>> moved;
        // When the pace is looked at, in ms; what it says at the last look.
        std::vector<int> looks;
        std::string behind;
    } cases[] = {
        {"enough in each period", {{500, 1000}, {1400, 1000}}, {1000, 2000}, ""},
        {"too little in a period", {{500, 999}}, {1000}, "999 bytes in 1000 ms, fewer than 1000"},
        {"the floor, then a stop", {{500, 1500}}, {1000, 1500}, "nothing for 1000 ms"},
        {"always enough, past the deadline",
         {{500, 2000},
          {1500, 2000},
          {2500, 2000},
          {3500, 2000},
          {4500, 2000},
          {5500, 2000},
          {6500, 2000},
          {7500, 2000},
          {8500, 2000},
          {9500, 2000}},
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000},
         "not whole within 10000 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read_pace_t pace(limits, t0);
        std::size_t next = 0;
        std::string behind;
        for (int look : c.looks) {
            for (; next < c.moved.size() && c.moved[next].first <= look; ++next)
                pace.moved(c.moved[next].second, t0 + ms(c.moved[next].first));
            EXPECT_LE(pace.next_look(), t0 + ms(look));
            behind = pace.falls_behind(t0 + ms(look));
        }
        EXPECT_EQ(c.behind, behind);
    }
}

TEST(ReadPace, AWaitOfTheServersIsNotCounted) {
    kavex::ipc::server_limits_t limits;
    limits.read_stall_ms = 1000;
    limits.read_floor_bytes_per_s = 1000;
    limits.read_timeout_ms = 3000;
    const read_pace_t::clock_type::time_point t0;
    read_pace_t pace(limits, t0);
    pace.moved(5000, t0 + ms(100));
    // Held unread for a minute, then read on.
    pace.restart(t0 + ms(60000));
    EXPECT_EQ("", pace.falls_behind(t0 + ms(60500)));
    EXPECT_EQ(t0 + ms(61000), pace.next_look());
    pace.moved(1000, t0 + ms(60900));
    EXPECT_EQ("", pace.falls_behind(t0 + ms(61000)));
    EXPECT_EQ("nothing for 1000 ms", pace.falls_behind(t0 + ms(61900)));
}

} // namespace
