// The main window's handlers that need no running program: menu placement,
// the help page's language, the window fit and the installation check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "desktop/check_install.h"
#include "desktop/fit_main_window.h"
#include "desktop/lang.h"
#include "core/main_window_handlers.h"
#include "eventually.h"
#include "kavex_test_paths.h"

namespace {

// Each case's numbers trace out as follows. Room below puts the menu at the button's bottom, 100 +
// 20 = 120. Aligning right gives x = 100 + 80 - 50 = 130. From 900, 920 + 200 passes 1024, so the
// menu goes above the button at 900 - 200 = 700. From 804, 824 + 200 = 1024 exactly and still
// fits.
TEST(MenuPosition, DropsBelowUnlessTheScreenEndsFirst) {
    struct case_t {
        int button_y, menu_h, screen_h;
        bool align_right;
        int x, y;
    } cases[] = {
        // Button at (100, y), 80 x 20; menu 50 wide.
        {100, 200, 1024, false, 100, 120}, // room below
        {100, 200, 1024, true, 130, 120},  // right edges aligned
        {900, 200, 1024, false, 100, 700}, // would pass the bottom: above the button
        {804, 200, 1024, false, 100, 824}, // ends exactly at the bottom edge: still below
        {805, 200, 1024, false, 100, 605}, // one pixel more: above
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.button_y);
        // Both outputs start at -1, so a call that leaves one unset fails the comparison instead
        // of passing by chance.
        gint x = -1, y = -1;
        // The arguments are the button's x, y, width and height, then the menu's width and height,
        // the screen height and the alignment.
        pel::menu_position(100, c.button_y, 80, 20, 50, c.menu_h, c.screen_h, c.align_right, &x, &y);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
    }
}

// The match is exact and case-sensitive: "french", an unknown name and the empty string all fall
// back to HTML_EN.
TEST(HelpPage, DirectoryFollowsTheCataloguesLanguageExactly) {
    const std::pair<const char*, const char*> cases[] = {{"French", "HTML_FR"},   {"Russian", "HTML_RU"},
                                                         {"English", "HTML_EN"},  {"french", "HTML_EN"},
                                                         {"cur_lang", "HTML_EN"}, {"", "HTML_EN"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, pel::help_dir_for(c.first)) << c.first;
}

// The help page reaches the desktop's opener as one file URL in the
// directory of the catalogue's language.
TEST(HelpPage, OpensThePageOfTheCataloguesLanguage) {
    const std::pair<const char*, const char*> cases[] = {{"fr", "HTML_FR"}, {"de", "HTML_EN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        temp_dir_t bin;
        write_text(bin / "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$KAVEX_TEST_OPENED.part\"\n"
                   "mv \"$KAVEX_TEST_OPENED.part\" \"$KAVEX_TEST_OPENED\"\n");
        chmod((bin / "xdg-open").c_str(), 0755);
        env_guard_t env;
        env.set("PATH", bin.path() + ":/usr/bin:/bin");
        env.set("KAVEX_TEST_OPENED", bin / "opened");
        env.set("LANG", "C.UTF-8");
        env.set("LANGUAGE", c.first);
        env.unset("KDE_FULL_SESSION");
        env.unset("GNOME_DESKTOP_SESSION_ID");
        // With LANGUAGE set to "de", which has no help folder of its own, the page comes from
        // HTML_EN.
        pel::lang_t::set_lang("default");
        pel_open_help_page("index.html");
        // The opener runs on its own.
        ASSERT_TRUE(kavex_test::eventually([&] { return exists_lstat(bin / "opened"); }));
        // The leading "1" is the argument count, so exactly one URL was passed.
        EXPECT_EQ(std::string("1\nfile://") + KAVEX_STAGING_ROOT + "/opt/kavex/doc/kavex-pel/" + c.second +
                      "/index.html\n",
                  read_text(bin / "opened"));
    }
}

// Each expected size keeps the input's area, just under it, at about 1.3 to 1. For example 789 ×
// 607 = 478923 against 800 × 600 = 480000, and 789 / 607 ≈ 1.30.
TEST(FitMainWindow, KeepsTheAreaAtOnePointThreeToOne) {
    const int cases[][4] = {{800, 600, 789, 607}, {640, 480, 631, 486}, {1024, 768, 1010, 777}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        pel::fitted_size(c[0], c[1], w, h);
        EXPECT_EQ(c[2], w) << c[0] << "x" << c[1];
        EXPECT_EQ(c[3], h) << c[0] << "x" << c[1];
    }
}

class CheckInstall : public ::testing::Test {
protected:
    // The folders are made before the files, so the files under scripts have a parent to be
    // written into.
    void SetUp() override {
        for (const char* dir : {"/scripts", "/scripts/hubsetup", "/scripts/kavex-pel"})
            mkdir((root.path() + dir).c_str(), 0755);
        for (const char* file : files)
            write_text(root.path() + file, "");
    }
    std::vector<std::string> missing() const { return pel::missing_install_files(root.path()); }

    temp_dir_t root;
    // Every file is written empty, so an empty file counts as present.
    const std::vector<const char*> files = {"/hubsetup-gui",
                                            "/scripts/hubsetup/hubsetup.sh",
                                            "/kavex",
                                            "/kavexd",
                                            "/update.pl",
                                            "/scripts/kavex-pel/common.sh",
                                            "/scripts/kavex-pel/update.sh"};
};

TEST_F(CheckInstall, AllPresentIsNothingToSay) { EXPECT_TRUE(missing().empty()); }

// The list follows the check's own order, not the order of removal. The warning joins the paths
// with ", " after its heading line.
TEST_F(CheckInstall, MissingFilesAreListedInTheirOrderInOneWarning) {
    // Removed in the reverse of their order, listed in theirs.
    std::remove((root.path() + "/update.pl").c_str());
    std::remove((root.path() + "/kavexd").c_str());
    const std::vector<std::string> expected = {root.path() + "/kavexd", root.path() + "/update.pl"};
    EXPECT_EQ(expected, missing());
    EXPECT_EQ("Please check installation, no such files:\n" + expected[0] + ", " + expected[1],
              pel::install_warning_text(missing()));
}

// A folder at a file's path is reported as missing, just like an absent path.
TEST_F(CheckInstall, ADirectoryInAFilesPlaceIsMissing) {
    std::remove((root.path() + "/kavex").c_str());
    mkdir((root.path() + "/kavex").c_str(), 0755);
    EXPECT_EQ(std::vector<std::string>{root.path() + "/kavex"}, missing());
}

// What the test build stages is a complete installation.
TEST(CheckInstallStaged, TheStagingRootIsComplete) {
    // The staging root and "/opt/kavex" join as adjacent string literals.
    EXPECT_TRUE(pel::missing_install_files(KAVEX_STAGING_ROOT "/opt/kavex").empty());
}

} // namespace
