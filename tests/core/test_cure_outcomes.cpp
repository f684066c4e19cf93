// Cure (and Remove) on a row of the scan page, in the running program, as a
// person does it, the program running as an ordinary user: what the journal,
// both pages and the Quarantine say afterwards is what the file holds. A
// root front end that ends with 0 whatever su did, a cancelled question, a
// file written to or replaced while the daemon worked, answers that are no
// verdict, a size limit set before any scan and a slow daemon each leave the
// file as the daemon's and root's real work left it; a file cleaned since the
// scan is not the one judged, and no cure is asked for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "base/values.h"
#include "conf/make_scanner_conf.h"
#include "conf/pel_conf.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "pel_program.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "threats/actions_fixture.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::other_uid;
using pel_test::read_file;

const std::string marker = "KAVEX-TEST-INFECTED";
const std::string content = "head " + marker + " tail\n";
// What the stand-in daemon makes of it.
const std::string cured_content = "head  tail\n";

enum class root_t {
    // Not asked: the folder is the user's.
    none,
    // su refuses the password; the terminal ends with 0 all the same.
    refuses,
    // The person cancels the question how root is asked for.
    cancelled,
    // su runs the command as root.
    grants,
};

enum class meanwhile_t {
    nothing,
    // A line is appended while the daemon works on the file.
    appended,
    // A new document is moved over the file while the daemon works.
    moved_over,
    // The file was cleaned before the cure was asked for.
    cleaned,
};

struct row_t {
    const char* name;
    const char* file;
    bool root_folder;
    root_t root;
    meanwhile_t meanwhile;
    // The row's menu item.
    const char* item;
    // ScannerScanFileTimeout while the row's cure runs.
    int seconds;
    // What the file holds afterwards; "" when it is gone.
    std::string after;
    // The journal lines that name the file, in order; "<path>" stands for it.
    std::vector<std::string> journal;
    // The Action column of the file's row on both pages.
    std::string action;
    // Entries of the file in the Quarantine (backups are on).
    std::size_t stored;
};

const char* const cure = "popup_menuitem_cure";
const std::string appended = "a line written meanwhile\n";
const std::string new_document = "a new document\n";
const std::string changed = "cannot cure <path> - the file changed while it was being cured";
// The stand-in daemon answers a cure of a file whose name holds TEXT with
// CODE and the lines after the slash: none, only "<path> - Ok", its threat
// line with an incurable line, or (no slash) its threat line alone.
const std::string verdict_answers =
    "NOLINE=0x100001/none OKLINE=0x100001/ok INCERR=0x100011/incurable "
    "INCABORT=0x100021/incurable THREATNAMED=0x100001 INCNAMED=0x100001/incurable "
    "CUREDBIT=0x100101 CLEANCODE=0x100000/ok INCCURED=0x80000/incurable";

// Incurable files are to be deleted and backups kept: an answer wrongly
// taken as incurable would delete the file, and an action that did not
// happen would leave a copy in the Quarantine.
TEST(CureOutcomes, WhatTheRowsTheJournalAndTheQuarantineSayIsWhatTheFileHolds) {
    const std::vector<row_t> table = {
        {"cured in place",
         "plain.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         cured_content,
         {"<path> - cured"},
         "cured",
         1},
        {"a line appended while the daemon works",
         "LAG-appended.bin",
         false,
         root_t::none,
         meanwhile_t::appended,
         cure,
         30,
         content + appended,
         {changed},
         "",
         0},
        {"a new document moved over the file",
         "LAG-moved.bin",
         false,
         root_t::none,
         meanwhile_t::moved_over,
         cure,
         30,
         new_document,
         {changed},
         "",
         0},
        {"threat and error bits",
         "ERRBIT.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the daemon reported an error"},
         "",
         0},
        {"threat and abort bits",
         "ABORTBIT.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - scanning is aborted"},
         "",
         0},
        {"a code nobody knows",
         "ODDCODE.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the daemon's answer is not known: 0x100401"},
         "",
         0},
        {"larger than the limit set before any scan",
         "big.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content + std::string(5001 - content.size(), 'x'),
         {"cannot cure <path> - file too large"},
         "",
         0},
        {"an answer slower than the time-out",
         "LAG-slow.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         1,
         content,
         {"cannot cure <path> - no answer within 1 seconds"},
         "",
         0},
        {"cleaned since the scan: not the file judged",
         "cleaned.bin",
         false,
         root_t::none,
         meanwhile_t::cleaned,
         cure,
         30,
         "clean now\n",
         {"cannot cure <path> - the file changed since the threat was found in it"},
         "",
         0},
        {"root: su refuses, the terminal ends with 0",
         "refused.bin",
         true,
         root_t::refuses,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the command run as root did not replace it"},
         "",
         0},
        {"root: the question cancelled",
         "cancelled.bin",
         true,
         root_t::cancelled,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {},
         "",
         0},
        {"root: granted",
         "granted.bin",
         true,
         root_t::grants,
         meanwhile_t::nothing,
         cure,
         30,
         cured_content,
         {"<path> - cured"},
         "cured",
         1},
        {"root: Remove, su refuses",
         "remove-refused.bin",
         true,
         root_t::refuses,
         meanwhile_t::nothing,
         "popup_menuitem_delete",
         30,
         content,
         {"cannot remove <path> - the command run as root did not remove it"},
         "",
         0},
        // What the daemon named decides, through the stand-in's answers of
        // `verdict_answers`: no verdict leaves the file, whatever is set for
        // incurable files.
        {"the threat bit, no line",
         "NOLINE.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the daemon named no threat"},
         "",
         0},
        {"the threat bit, only '<path> - Ok'",
         "OKLINE.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the daemon named no threat"},
         "",
         0},
        {"an incurable line with the error bit",
         "INCERR.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the daemon reported an error"},
         "",
         0},
        {"an incurable line with the abort bit",
         "INCABORT.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - scanning is aborted"},
         "",
         0},
        {"a threat named, no bits: incurable",
         "THREATNAMED.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         "",
         {"cannot cure <path>", "<path> - removed"},
         "removed",
         1},
        {"named incurable",
         "INCNAMED.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         "",
         {"cannot cure <path>", "<path> - removed"},
         "removed",
         1},
        // Whatever the code, lines that call the object itself incurable
        // make no cure.
        {"the cured bit over lines that call it incurable",
         "INCCURED.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"cannot cure <path> - the daemon's lines call it incurable"},
         "",
         0},
        {"cured by the code's bit",
         "CUREDBIT.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         cured_content,
         {"<path> - cured"},
         "cured",
         1},
        {"clean by the code",
         "CLEANCODE.bin",
         false,
         root_t::none,
         meanwhile_t::nothing,
         cure,
         30,
         content,
         {"<path> - no threat is found in it, nothing to cure"},
         "clean",
         0},
    };
    user_engine_home_t home({"DelayMs = 4000", "DelayFor = LAG",
                             "CureCodeFor = ERRBIT=0x100011 ABORTBIT=0x100021 ODDCODE=0x100401 " + verdict_answers});
    // The limit of a scanned file, 1 KB, from the start; no scan runs.
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nScannerMaxFileSizeToScan = 1\n";
    const std::string mine = home.top.path() + "/mine";
    const std::string roots = home.top.path() + "/roots";
    kavex_test::actions_fixture_t::make_dir(mine, 0, 0755);
    kavex_test::actions_fixture_t::make_dir(roots, 0, 0755);
    for (const row_t& row : table) {
        const std::string path = (row.root_folder ? roots : mine) + "/" + row.file;
        write_file(path, row.file == std::string("big.bin") ? row.after : content);
    }
    // The stand-in terminal first in PATH: it runs su, whose password is
    // refused or which hands the command to root, and ends with 0 whatever
    // became of it, as xterm does.
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    kavex_test::su_root_bridge_t root;

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        conf.QuarantineKeep = true;
        conf.ScannerIncurableFiles = "truncate";
        for (const row_t& row : table) {
            const std::string path = (row.root_folder ? roots : mine) + "/" + row.file;
            pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(path)});
        }
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        give_to_user(mine);
        for (const row_t& row : table)
            if (row.root_folder)
                ::lchown((roots + "/" + row.file).c_str(), other_uid, other_uid);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));

        for (const row_t& row : table) {
            SCOPED_TRACE(row.name);
            const std::string path = (row.root_folder ? roots : mine) + "/" + row.file;
            conf.ScannerScanFileTimeout = row.seconds;
            unsetenv("SU_STAND_IN_REFUSE");
            unsetenv("SU_STAND_IN_ROOT");
            if (row.root == root_t::refuses)
                setenv("SU_STAND_IN_REFUSE", "1", 1);
            if (row.root == root_t::grants)
                setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
            if (row.meanwhile == meanwhile_t::cleaned)
                write_file(path, row.after);

            ASSERT_TRUE(select_only(path)) << "no row " << path;
            gtk_menu_item_activate(GTK_MENU_ITEM(page(row.item)));
            if (std::string(row.item) == cure && row.meanwhile != meanwhile_t::cleaned) {
                // Until its end the cure is said to be under way, and nothing
                // more: no record says so.
                EXPECT_EQ("curing", action_of(list_rows("Scanner Panel"), path));
                EXPECT_EQ("curing", action_of(list_rows("Results"), path));
            }
            if (row.meanwhile == meanwhile_t::appended || row.meanwhile == meanwhile_t::moved_over) {
                // The daemon has the file's content and works on it.
                ASSERT_TRUE(run_until([&] { return read_file(home.requests()).find(path) != std::string::npos; }));
                if (row.meanwhile == meanwhile_t::appended) {
                    std::ofstream(path, std::ios::app) << appended;
                } else {
                    write_file(path + ".new", new_document);
                    ASSERT_EQ(0, ::rename((path + ".new").c_str(), path.c_str()));
                }
            }
            if (row.root != root_t::none) {
                ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
                if (row.root == root_t::cancelled) {
                    gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
                } else {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
                    // Asked again for the next row.
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
                    gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
                }
            }
            std::vector<std::string> expected;
            for (const std::string& line : row.journal)
                expected.push_back(with_path(line, path));
            ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() >= expected.size(); }));
            // A cure that ends without a word (its question cancelled) ends
            // when its rows no longer say it is under way.
            ASSERT_TRUE(run_until([&] { return action_of(list_rows("Scanner Panel"), path) != "curing"; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(expected, journal_lines_naming(path));
            EXPECT_EQ(!row.after.empty(), pel_test::exists(path));
            EXPECT_EQ(row.after, read_file(path));
            EXPECT_EQ(row.action, action_of(list_rows("Scanner Panel"), path));
            EXPECT_EQ(row.action, action_of(list_rows("Results"), path));
            const std::vector<std::string> stored = quarantined(home.path);
            EXPECT_EQ(row.stored, static_cast<std::size_t>(std::count(stored.begin(), stored.end(), path)));
        }
    }));
}

} // namespace
