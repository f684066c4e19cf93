// What the person stores is kept as named, in the running program as an
// ordinary user: a start's own paths to scan are what that start scans,
// never the stored scan targets once Settings are stored with OK; a stored folder named "$USER" is that folder, shown,
// excluded from the scan and stored again as written. Each case in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/display_name.h"
#include "conf/conf_file.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "core/start_scanning_pathes.h"
#include "pel_program.h"
#include "scanner/pel_scanner.h"
#include "schedule_record.h"
#include "settings_window_driver.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::other_uid;
using pel_test::read_file;
typedef std::vector<std::string> list_t;

bool asked(const std::string& requests, const std::string& path) {
    const uint32_t n = static_cast<uint32_t>(path.size());
    const char length[] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return requests.find(std::string(length, 4) + path) != std::string::npos;
}

// The login name the program is started with.
const char* const login = "kavexuser";

// A user who started the program before, with fresh bases and the
// schedules of `main_conf` installed.
struct stored_home_t : user_engine_home_t {
    explicit stored_home_t(const std::string& main_conf) : user_engine_home_t({}) {
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        std::ofstream(main_conf_path()) << "#version: 2\n" << main_conf;
        ::mkdir((kavex_dir() + "/bases").c_str(), 0700);
        std::ofstream(kavex_dir() + "/bases/base001.vdb") << "bases";
        std::ofstream(kavex_dir() + "/bases/timestamp") << time(nullptr) << "\n";
        write_schedule_record(kavex_dir());
    }
    std::string main_conf_path() const { return kavex_dir() + "/kavex-pel.conf"; }
    // The user's file as the program reads it, and as a reader that
    // replaces the user patterns would.
    pel::pel_conf_t stored() const {
        pel::pel_conf_t conf;
        conf.init_config(main_conf_path());
        return conf;
    }
    conf_opt_value_t stored_value(const std::string& key, pel::conf_file_t::patterns_t patterns) const {
        return pel::conf_file_t(main_conf_path(), patterns).do_get_value("/" + key, conf_opt_value_t());
    }
};

// The login name, then the program as the user from its start.
std::function<void()> as_the_user(const user_engine_home_t& home) {
    return [&home] {
        setenv("USER", login, 1);
        as_user_from_the_start(home)();
    };
}

// An edit a person makes in Settings, and OK: the settings are stored.
void store_an_edit_with_ok() {
    open_settings();
    gtk_range_set_value(GTK_RANGE(sw("notify_timeout_hscale")), 42);
    click("ok_button");
    EXPECT_EQ(42, pel::pel_main()->conf()->NotifyTimeout);
}

TEST(StoredNames, AScanStartsPathsAreNotStoredBySettingsOk) {
    const std::string kept_a = "/srv/kept a", kept_b = "/srv/kept b";
    stored_home_t home("ScanPathes = \"" + kept_a + "\",\"" + kept_b + "\"\n");
    const std::string picked = home.path + "/picked.txt";
    std::ofstream(picked) << "nothing to see\n";
    EXPECT_TRUE(app_passes(
        home.path, {"--tray", "--scan", picked},
        [&] {
            // The start scans what it was given.
            ASSERT_TRUE(run_until([&] { return asked(read_file(home.requests()), picked); }));
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            store_an_edit_with_ok();
            const pel::pel_conf_t stored = home.stored();
            EXPECT_EQ((list_t{kept_a, kept_b}), stored.ScanPathes) << read_file(home.main_conf_path());
            EXPECT_EQ(42, stored.NotifyTimeout);
        },
        as_the_user(home)));
}

// As a person or another program wrote it into the file: a folder
// "d/$USER" beside the folder named as the user.
TEST(StoredNames, AFolderNamedLikeAUserPatternIsTheFolderExcludedShownAndStored) {
    stored_home_t home("");
    const std::string dir = home.path + "/d";
    const std::string pattern_folder = dir + "/$USER", user_folder = dir + "/" + login;
    ::mkdir(dir.c_str(), 0755);
    for (const std::string& folder : {pattern_folder, user_folder}) {
        ::mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/x") << "head KAVEX-TEST-INFECTED tail\n";
    }
    std::ofstream(home.main_conf_path(), std::ios::app)
        << "ScannerExcludedPaths = " << pattern_folder << ",/proc,/dev\n";
    EXPECT_TRUE(app_passes(
        home.path, {"--tray"},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            EXPECT_EQ((list_t{pattern_folder, "/proc", "/dev"}), pel::pel_main()->conf()->ScannerExcludedPaths);
            // The list holds the folder as it is named.
            open_settings();
            const list_t rows =
                kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(sw("scanner_excluded_treeview"))), 0);
            EXPECT_EQ((list_t{pattern_folder, "/proc", "/dev"}), rows);
            click("cancel_button");
            // Stored again as written, for this program and for a reader
            // that replaces the patterns.
            store_an_edit_with_ok();
            EXPECT_EQ((list_t{pattern_folder, "/proc", "/dev"}), home.stored().ScannerExcludedPaths)
                << read_file(home.main_conf_path());
            for (const auto patterns : {pel::conf_file_t::patterns_t::kept, pel::conf_file_t::patterns_t::expanded})
                EXPECT_EQ((list_t{pattern_folder, "/proc", "/dev"}),
                          home.stored_value("ScannerExcludedPaths", patterns).get_vector());
            // The excluded folder is left out of a scan, the other scanned.
            pel::start_scanning_pathes({dir});
            ASSERT_TRUE(run_until([&] { return asked(read_file(home.requests()), user_folder + "/x"); }));
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            EXPECT_FALSE(asked(read_file(home.requests()), pattern_folder + "/x"));
        },
        as_the_user(home)));
}

} // namespace
