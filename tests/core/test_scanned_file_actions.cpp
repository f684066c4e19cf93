// What is done to a file found in a scan or shown in a threat pop-up is
// done to the file the daemon read, compared whole, in the running program
// as an ordinary user who reaches root through the su chooser and a
// terminal front end, with a second user owning folders: a clean document
// renamed over the file while the daemon reads it, or a new file of the
// same size and time at the inode a removed one freed, is left, and the
// journal says why. A cure's answer is a verdict only for lines about the
// object sent; a cure that was done stays done, whatever is put at the
// path after it. A folder of the path exchanged with a decoy while the
// daemon reads, and put back, leaves the person's file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "quarantined.h"
#include "reborn_file.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "threat_popup.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// Owns the folders whose files the person asks root to act on.
constexpr uid_t second_user = 65533;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string clean = "a clean document\n";
const std::string newer = "a newer document\n";
// A clean download of the infected file's size.
const std::string download = [] {
    std::string text = "a clean download";
    text.resize(content.size() - 1, '.');
    return text + "\n";
}();

const char* const cure_item = "popup_menuitem_cure";
const char* const remove_item = "popup_menuitem_delete";
const char* const quarantine_item = "popup_menuitem_quarantine";
const std::string changed = "the file changed since the threat was found in it";
const std::string changed_while_scanned = "<path> - the file changed while it was scanned";

// Renames a new file with the text over the file, as its folder's owner:
// argv of /bin/sh after "-c".
const char* const rename_over = "printf '%s' \"$1\" >\"$2.new\" && mv -f \"$2.new\" \"$2\"";
// Exchanges two folders (renameat2 with RENAME_EXCHANGE), as whoever runs
// it: argv of python3 after "-c".
const char* const exchange = R"py(import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.renameat2(-100, os.fsencode(sys.argv[1]), -100, os.fsencode(sys.argv[2]), 2) != 0:
    sys.exit(os.strerror(ctypes.get_errno()))
)py";
// Renames a folder aside and another in its place, and back: argv of
// /bin/sh after "-c".
const char* const rename_in = "mv -T \"$1\" \"$1.away\" && mv -T \"$2\" \"$1\"";
const char* const rename_back = "mv -T \"$1\" \"$2\" && mv -T \"$1.away\" \"$1\"";

enum class start_t { scan_page, popup };

enum class meanwhile_t {
    nothing,
    // The folder's owner renames a clean document over the file once the
    // daemon has read it, before it answers.
    renamed_over_while_read,
    // The file is removed and a new one of its size and time put at the
    // inode it freed, before the person chooses the action.
    reborn_at_freed_inode,
};

struct row_t {
    const char* name;
    // Below the test's folder: "others/" is the second user's folder, where
    // root acts; "mine/" the person's.
    std::string file;
    start_t start;
    // The scan page's menu item, or the pop-up's row.
    const char* item;
    int popup_row;
    meanwhile_t meanwhile;
    // Backups on.
    bool backups;
    // What the path holds afterwards.
    std::string after;
    // The journal lines that name the path from the scan or the pop-up on.
    std::vector<std::string> journal;
    // Entries of the file in the Quarantine.
    std::size_t stored;
};

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += a + " ";
    return text;
}

TEST(ScannedFileActions, WhatIsDoneIsDoneOnlyToTheFileTheDaemonRead) {
    const std::vector<row_t> table = {
        {"Remove, refused without asking for root, on the row of a file a clean document was renamed over while "
         "the daemon read it",
         "others/RACED-removed.bin",
         start_t::scan_page,
         remove_item,
         0,
         meanwhile_t::renamed_over_while_read,
         false,
         clean,
         {changed_while_scanned, "cannot remove <path> - " + changed},
         0},
        {"the person's own Quarantine on the row of a file a clean document was renamed over while the daemon "
         "read it",
         "mine/RACED-moved.bin",
         start_t::scan_page,
         quarantine_item,
         0,
         meanwhile_t::renamed_over_while_read,
         false,
         clean,
         {changed_while_scanned, "cannot move file <path> - " + changed},
         0},
        {"Remove as root on the row, a new download at the inode the removed file freed",
         "others/reborn-removed.bin",
         start_t::scan_page,
         remove_item,
         0,
         meanwhile_t::reborn_at_freed_inode,
         false,
         download,
         {"cannot remove <path> - " + changed},
         0},
        {"the person's own Remove on the row, a new download at the inode the removed file freed",
         "mine/reborn-removed.bin",
         start_t::scan_page,
         remove_item,
         0,
         meanwhile_t::reborn_at_freed_inode,
         false,
         download,
         {"cannot remove <path> - " + changed},
         0},
        {"Delete as root in the pop-up, a new download at the inode the removed file freed",
         "others/popup-reborn.bin",
         start_t::popup,
         nullptr,
         2,
         meanwhile_t::reborn_at_freed_inode,
         false,
         download,
         {"cannot remove <path> - " + changed},
         0},
        {"the person's own Delete in the pop-up, a new download at the inode the removed file freed",
         "mine/popup-reborn.bin",
         start_t::popup,
         nullptr,
         2,
         meanwhile_t::reborn_at_freed_inode,
         false,
         download,
         {"cannot remove <path> - " + changed},
         0},
        {"a cure answered '<path> - Ok' and '<path> - Ok - incurable', incurable files deleted",
         "mine/OKINCURABLE.bin",
         start_t::scan_page,
         cure_item,
         0,
         meanwhile_t::nothing,
         false,
         content,
         {"cannot cure <path> - the daemon named no threat"},
         0},
        {"a cure answered with a threat in another object, incurable files deleted",
         "mine/OTHEROBJECT.bin",
         start_t::scan_page,
         cure_item,
         0,
         meanwhile_t::nothing,
         false,
         content,
         {"cannot cure <path> - the daemon named no threat"},
         0},
        // Root's word is believed only where the file at the path is the
        // new file root's report names: another file there may as well
        // have been put there by a process that forged the report.
        {"a cure done as root, a newer document put at the path right after it",
         "others/AFTERLOOK.bin",
         start_t::scan_page,
         cure_item,
         0,
         meanwhile_t::nothing,
         true,
         newer,
         {"cannot cure <path> - the command run as root did not replace it"},
         1},
    };
    temp_dir_t hold;
    ::chmod(hold.path().c_str(), 0777);
    user_engine_home_t home({"HoldAfterReadFor = RACED", "HoldDir = " + hold.path(),
                             "CureCodeFor = OKINCURABLE=0x100001/okincurable OTHEROBJECT=0x100001/other"});
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
    const std::string top = home.top.path();
    spread_subfolders(top);
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    make_dir(top + "/others", second_user, 0755);
    make_dir(top + "/mine", 0, 0755);
    for (const row_t& row : table) {
        const bool others = row.file.rfind("others/", 0) == 0;
        make_file(top + "/" + row.file, content, others ? second_user : 0, 0644);
    }

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    // Right after root's program has put the cured file in place, and
    // before the program can look, the folder's owner puts a newer
    // document at the path.
    const std::string after_look = top + "/others/AFTERLOOK.bin";
    kavex_test::su_root_bridge_t root(0, {}, [after_look](const std::vector<std::string>& args) {
        const std::string command = joined(args);
        // One word of a command line for root's shell, or of an argument vector.
        if (command.find("replace") == std::string::npos || command.find(after_look) == std::string::npos)
            return;
        std::ofstream(after_look + ".newer") << newer;
        ::rename((after_look + ".newer").c_str(), after_look.c_str());
    });
    kavex_test::su_root_bridge_t folders_owner(second_user);
    kavex_test::su_root_bridge_t person(kavex_test::other_uid);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        conf.ScannerIncurableFiles = "delete";
        give_to_user(home.path);
        give_to_user(top + "/mine");
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        for (const row_t& row : table) {
            SCOPED_TRACE(row.name);
            const std::string path = top + "/" + row.file;
            const bool others = row.file.rfind("others/", 0) == 0;
            const kavex_test::su_root_bridge_t& owner = others ? folders_owner : person;
            // The person may not change the second user's folders: root is
            // asked for every action there, but for one on the row of a
            // file that changed while it was scanned, which is refused at
            // once.
            const bool root_asked = others && row.meanwhile != meanwhile_t::renamed_over_while_read;
            conf.QuarantineKeep = row.backups;
            std::size_t arrived = journal_lines_naming(path).size();
            if (row.start == start_t::scan_page) {
                const bool no = false;
                pel::pel_scanner->scan({path}, no, {}, no, 0, 0);
                if (row.meanwhile == meanwhile_t::renamed_over_while_read) {
                    ASSERT_TRUE(run_until([&] { return ::access((hold.path() + "/read").c_str(), F_OK) == 0; }));
                    ::unlink((hold.path() + "/read").c_str());
                    ASSERT_EQ(0, owner.run({"/bin/sh", "-c", rename_over, "sh", clean, path}));
                    std::ofstream(hold.path() + "/go").flush();
                }
                ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
                ASSERT_TRUE(queue_drained());
                if (row.meanwhile == meanwhile_t::reborn_at_freed_inode) {
                    ASSERT_EQ(0, owner.run({"/usr/bin/python3", "-c", reborn, download, path}));
                }
                ASSERT_TRUE(select_only(path)) << "no row " << path;
                gtk_menu_item_activate(GTK_MENU_ITEM(page(row.item)));
            } else {
                ASSERT_EQ("no reply", notify(path, "1"));
                ASSERT_TRUE(popup_for(path));
                ASSERT_TRUE(queue_drained());
                // The threat's own line is in by now.
                arrived = journal_lines_naming(path).size();
                ASSERT_EQ(0, owner.run({"/usr/bin/python3", "-c", reborn, download, path}));
                answer(popup(), row.popup_row, false);
            }
            if (root_asked) {
                ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
                gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
            }
            const auto said = [&] {
                const std::vector<std::string> all = journal_lines_naming(path);
                return std::vector<std::string>(
                    all.begin() + static_cast<std::ptrdiff_t>(std::min(arrived, all.size())), all.end());
            };
            ASSERT_TRUE(run_until([&] { return said().size() >= row.journal.size(); }));
            ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) != "curing"; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog")));
            std::vector<std::string> expected;
            for (const std::string& line : row.journal)
                expected.push_back(with_path(line, path));
            EXPECT_EQ(expected, said());
        }
    }));
    const std::vector<std::string> stored = quarantined(home.path);
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        const std::string path = top + "/" + row.file;
        EXPECT_EQ(row.after, read_file(path));
        EXPECT_EQ(row.stored, static_cast<std::size_t>(std::count(stored.begin(), stored.end(), path)));
    }
}

// Another user whose folder holds the person's, or holds a folder above
// the scan's start, puts a decoy holding an infected file of the same name
// in its place after the walk looked at the person's clean file, and puts
// it back once the daemon has read the decoy's: the person's file never
// changed, yet the answer is about another file. It is said to have
// changed while it was scanned, and neither the person's Remove on its row
// nor an automatic action touches the person's file.
TEST(ScannedFileActions, AFolderOfThePathExchangedWhileTheDaemonReadLeavesThePersonsFile) {
    enum class moved_t { exchanged, renamed };
    const struct row_t {
        const char* name;
        // Below "open", the second user's folder where anyone may write:
        // the scan's start, the person's own folder.
        std::string start;
        // Below "open": the second user's folder put in the place of
        // `folder`, which is the person's or the second user's own.
        std::string folder;
        std::string decoy;
        moved_t moved;
        bool automatic;
        std::vector<std::string> journal;
    } table[] = {
        {"Remove on the row, the person's folder exchanged",
         "mine-removed",
         "mine-removed",
         "decoy-removed",
         moved_t::exchanged,
         false,
         {changed_while_scanned, "cannot remove <path> - " + changed}},
        {"an automatic action, the person's folder exchanged",
         "mine-auto",
         "mine-auto",
         "decoy-auto",
         moved_t::exchanged,
         true,
         {changed_while_scanned}},
        {"Remove on the row, a folder above the scan's start renamed aside and a decoy renamed in",
         "above/mine",
         "above",
         "decoy-above",
         moved_t::renamed,
         false,
         {changed_while_scanned, "cannot remove <path> - " + changed}},
    };
    const std::string name = "RACED.bin";
    temp_dir_t hold;
    ::chmod(hold.path().c_str(), 0777);
    user_engine_home_t home({"HoldBeforeReadFor = RACED", "HoldAfterReadFor = RACED", "HoldDir = " + hold.path()});
    const std::string open = home.top.path() + "/open";
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    make_dir(open, second_user, 0777);
    for (const row_t& row : table) {
        // The person's folder, and the decoy's copy of the path to it.
        const std::string below = row.start.substr(row.folder.size());
        std::string at = open + "/" + row.folder;
        std::string decoy = open + "/" + row.decoy;
        const bool persons = row.folder == row.start;
        make_dir(at, persons ? kavex_test::other_uid : second_user, 0755);
        make_dir(decoy, second_user, 0755);
        if (!below.empty()) {
            at += below;
            decoy += below;
            make_dir(at, kavex_test::other_uid, 0755);
            make_dir(decoy, second_user, 0755);
        }
        make_file(at + "/" + name, clean, kavex_test::other_uid, 0644);
        make_file(decoy + "/" + name, content, second_user, 0644);
    }
    kavex_test::su_root_bridge_t folders_owner(second_user);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        conf.ScannerInfectedFiles = "delete";
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));

        for (const row_t& row : table) {
            SCOPED_TRACE(row.name);
            const std::string path = open + "/" + row.start + "/" + name;
            const std::string folder = open + "/" + row.folder;
            const std::string decoy = open + "/" + row.decoy;
            const std::size_t arrived = journal_lines_naming(path).size();
            pel::pel_scanner->scan({open + "/" + row.start}, row.automatic, {}, false, 0, 0);
            for (const char* step : {"reading", "read"}) {
                const std::string said = hold.path() + "/" + step;
                ASSERT_TRUE(run_until([&] { return ::access(said.c_str(), F_OK) == 0; })) << step;
                ::unlink(said.c_str());
                if (row.moved == moved_t::exchanged)
                    ASSERT_EQ(0, folders_owner.run({"/usr/bin/python3", "-c", exchange, folder, decoy}));
                else
                    ASSERT_EQ(
                        0, folders_owner.run({"/bin/sh", "-c", std::string(step) == "reading" ? rename_in : rename_back,
                                              "sh", folder, decoy}));
                std::ofstream(hold.path() + "/go").flush();
            }
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            ASSERT_TRUE(queue_drained());
            if (!row.automatic) {
                ASSERT_TRUE(select_only(path)) << "no row " << path;
                gtk_menu_item_activate(GTK_MENU_ITEM(page(remove_item)));
            }
            const auto said = [&] {
                const std::vector<std::string> all = journal_lines_naming(path);
                return std::vector<std::string>(
                    all.begin() + static_cast<std::ptrdiff_t>(std::min(arrived, all.size())), all.end());
            };
            ASSERT_TRUE(run_until([&] { return said().size() >= row.journal.size(); }));
            ASSERT_TRUE(queue_drained());
            std::vector<std::string> expected;
            for (const std::string& line : row.journal)
                expected.push_back(with_path(line, path));
            EXPECT_EQ(expected, said());
            EXPECT_EQ(clean, read_file(path));
        }
    }));
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(clean, read_file(open + "/" + row.start + "/" + name));
    }
}

} // namespace
