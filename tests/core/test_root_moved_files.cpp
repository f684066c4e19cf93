// Another user's file in a folder everyone may write, which the person may
// not read, in the running program as an ordinary user with a root front
// end (xterm running su): Move to Quarantine goes through root, and the
// stored file stays that user's, unreadable to the person; Restore puts it
// back through root with its own owner, group and mode. Delete with backups
// on goes through root too, which makes the backup the person could not,
// that user's as well, and restores the same way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "root_and_quarantine_rows.h"
#include "as_the_person.h"
#include "base/component.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "quarantine/quarantine.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

constexpr uid_t second_user = 65533;
const std::string content = "head KAVEX-TEST-INFECTED tail\n";

std::string owner_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<none>";
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777);
}

// The entries of the home's quarantine of this original path.
std::vector<pel::qu_file_t> entries_of(const std::string& home, const std::string& path) {
    pel::quarantine_t store(home + "/.kavex/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    std::vector<pel::qu_file_t> found;
    for (const auto& f : store.get_file_list())
        if (f->status.original_name == path)
            found.push_back(*f);
    return found;
}

TEST(RootMovedFiles, KeepTheirOwnerGroupAndModeThroughTheQuarantineAndTheBackupIsRoots) {
    user_engine_home_t home({});
    const std::string top = home.top.path();
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    // Another user's folder that everyone may write, with files of theirs
    // the person may not read.
    const std::string folder = top + "/shared";
    make_dir(folder, second_user, 0777);
    const std::string moved = folder + "/moved.bin";
    const std::string removed = folder + "/removed.bin";
    for (const std::string& path : {moved, removed})
        make_file(path, content, second_user, 0640);

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    kavex_test::su_root_bridge_t root;

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        for (const std::string& path : {moved, removed})
            pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        // Delete with backups on: root makes the backup the person cannot.
        ASSERT_TRUE(select_only(removed));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_delete")));
        ASSERT_TRUE(answer_root());
        ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), removed) != ""; }));
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ((std::vector<std::string>{removed + " - removed"}), journal_lines_naming(removed));
        EXPECT_EQ("removed", action_of(list_rows("Results"), removed));

        // Move to Quarantine, then Restore.
        ASSERT_TRUE(select_only(moved));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
        ASSERT_TRUE(answer_root());
        ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), moved) != ""; }));
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ((std::vector<std::string>{moved + " - moved to Quarantine"}), journal_lines_naming(moved));
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(run_until([] { return select_stored("moved.bin"); }));
        gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
        ASSERT_TRUE(answer_root());
        const std::string back = "moved.bin restored to " + moved;
        ASSERT_TRUE(run_until([&] {
            const std::vector<std::string> said = journal_lines_naming(moved);
            return std::find(said.begin(), said.end(), back) != said.end();
        })) << ::testing::PrintToString(journal_lines_naming(moved));
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ("restored", action_of(list_rows("Results"), moved));
    }));
    // The moved file is back as it was, its owner's, not the person's.
    EXPECT_EQ(content, read_file(moved));
    EXPECT_EQ(std::to_string(second_user) + ":" + std::to_string(second_user) + " 416", owner_mode(moved));
    EXPECT_TRUE(entries_of(home.path, moved).empty());
    // The removed file's backup, made by root, keeps its owner and mode in
    // its record, and stays that user's, unreadable to the person.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(removed)));
    const std::vector<pel::qu_file_t> backups = entries_of(home.path, removed);
    ASSERT_EQ(1u, backups.size());
    EXPECT_EQ("temp", backups[0].status.state);
    EXPECT_EQ(second_user, backups[0].status.uid);
    EXPECT_EQ(0100640u, backups[0].status.mode);
    EXPECT_EQ(content, read_file(backups[0].current_path));
    EXPECT_EQ(std::to_string(second_user) + ":" + std::to_string(second_user) + " 384",
              owner_mode(backups[0].current_path));

    // Restored through root, the backup is that user's file again at its
    // place.
    const std::string stored_name = backups[0].current_path.substr(backups[0].current_path.rfind('/') + 1);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            pel::pel_main()->switch_component("Quarantine");
            ASSERT_TRUE(run_until([&] { return select_stored(stored_name); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] { return exists_lstat(removed); }));
            ASSERT_TRUE(queue_drained());
        },
        [&] {
            setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
            become_the_person(home.path);
        }));
    EXPECT_EQ(content, read_file(removed));
    EXPECT_EQ(std::to_string(second_user) + ":" + std::to_string(second_user) + " 416", owner_mode(removed));
    EXPECT_TRUE(entries_of(home.path, removed).empty());
}

} // namespace
