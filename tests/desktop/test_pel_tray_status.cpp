/*
 * Checks how pel_tray_status_t turns its three flags into all_ok() and a tooltip text that lists
 * each failing check.
 */
#include <gtest/gtest.h>

#include "desktop/pel_tray_status.h"

namespace {

TEST(PelTrayStatus, TooltipNamesEachProblemOnALineOfItsOwn) {
    struct case_t {
        bool bases_ok;
        bool warlin_running;
        bool scanner_ready;
        bool all_ok;
        const char* text;
    };
    // The problems always appear in the order databases, Warlin Guard, scanner, joined by newlines
    // with no trailing one; all fine gives an empty text.
    const case_t cases[] = {
        {true, true, true, true, ""},
        {true, false, true, false, "Warlin Guard is not running"},
        {false, true, true, false, "Virus databases are out of date"},
        {false, false, true, false, "Virus databases are out of date\nWarlin Guard is not running"},
        {true, true, false, false, "Scanner is not available"},
        {false, false, false, false,
         "Virus databases are out of date\nWarlin Guard is not running\nScanner is not available"},
    };
    for (const case_t& c : cases) {
        pel::pel_tray_status_t status;
        status.bases_ok = c.bases_ok;
        status.warlin_running = c.warlin_running;
        status.scanner_ready = c.scanner_ready;
        EXPECT_EQ(c.all_ok, status.all_ok()) << c.text;
        EXPECT_EQ(c.text, status.get_str());
    }
    // A default status is not all_ok even though scanner_ready starts true, so another flag
    // defaults to false.
    EXPECT_FALSE(pel::pel_tray_status_t().all_ok());
    // Until its daemon is known to be missing, the scanner is no problem.
    EXPECT_TRUE(pel::pel_tray_status_t().scanner_ready);
}

} // namespace
