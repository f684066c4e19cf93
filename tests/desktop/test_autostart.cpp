/*
 * Tests adding and removing the tray's autostart entry under a temporary home. Before each case,
 * HOME points at a fresh temporary folder, and each case reads back the entry file and the
 * captured log lines. The cases check that the copy matches the packaged entry, that a second add
 * keeps the user's edit, that a failing add logs a warning instead of throwing, and that a second
 * removal stays quiet.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/env_guard.h"
#include "base/temp_dir.h"
#include "base/values.h"
#include "desktop/autostart.h"
#include "log_capture.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class Autostart : public testing::Test {
protected:
    // Set before any case runs, so the functions under test and entry() both resolve below the
    // temporary home.
    void SetUp() override { env.set("HOME", home.path()); }

    std::string entry() const { return home / ".config/autostart/kavex-pel-tray.desktop"; }
    static std::string packaged() { return pel::values::kavex_bin_dir() + "/doc/kavex-pel/kavex-pel-tray.desktop"; }

    temp_dir_t home;
    env_guard_t env;
};

} // namespace

TEST_F(Autostart, AddCreatesTheFoldersAndCopiesThePackagedEntry) {
    pel::add_autostart();
    const std::string text = read_file(entry());
    EXPECT_EQ(read_file(packaged()), text);
    EXPECT_NE(std::string::npos, text.find("\nExec=/opt/kavex/kavex-pel --tray\n"));
}

TEST_F(Autostart, AddLeavesAnExistingEntryUntouched) {
    pel::add_autostart();
    // The first add already made the folders; this overwrite stands for the user's own edit, which
    // the second add must neither replace nor log about.
    write_file(entry(), "the user's own entry\n");
    kavex_test::log_capture log;
    pel::add_autostart();
    EXPECT_EQ("the user's own entry\n", read_file(entry()));
    EXPECT_TRUE(log.lines().empty());
}

// A home whose autostart folder cannot be made: logged, never thrown.
TEST_F(Autostart, AddFailureIsLoggedNotThrown) {
    // A plain file named .config makes creating .config/autostart fail.
    write_file(home / ".config", "a file where the folder should be");
    kavex_test::log_capture log;
    EXPECT_NO_THROW(pel::add_autostart());
    bool logged = false;
    // Only a warning whose text begins with "add autostart:" counts; rfind at position 0 is a
    // prefix test.
    for (const auto& l : log.lines())
        if (l.first == LOG_WARNING && l.second.rfind("add autostart:", 0) == 0)
            logged = true;
    EXPECT_TRUE(logged);
}

TEST_F(Autostart, DelRemovesTheEntryAndDoesNothingWhenItIsMissing) {
    pel::add_autostart();
    pel::del_autostart();
    EXPECT_FALSE(std::ifstream(entry()).good());

    // The entry is already gone, so this second removal must neither throw nor log.
    kavex_test::log_capture log;
    EXPECT_NO_THROW(pel::del_autostart());
    EXPECT_TRUE(log.lines().empty());
}
