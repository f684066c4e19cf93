#include <gtest/gtest.h>

#include "desktop/pel_tray_status.h"

namespace {

TEST(PelTrayStatus, TooltipNamesEachProblemOnALineOfItsOwn) {
    struct case_t {
        bool bases_ok;
        bool warlin_running;
        bool all_ok;
        const char* text;
    };
    const case_t cases[] = {
        {true, true, true, ""},
        {true, false, false, "Warlin Guard is not running"},
        {false, true, false, "Virus databases are out of date"},
        {false, false, false, "Virus databases are out of date\nWarlin Guard is not running"},
    };
    for (const case_t& c : cases) {
        pel::pel_tray_status_t status;
        status.bases_ok = c.bases_ok;
        status.warlin_running = c.warlin_running;
        EXPECT_EQ(c.all_ok, status.all_ok()) << c.text;
        EXPECT_EQ(c.text, status.get_str());
    }
    EXPECT_FALSE(pel::pel_tray_status_t().all_ok());
}

} // namespace
