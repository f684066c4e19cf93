// Another user's set-user-ID and set-group-ID programs (4755, 2755, 6750) in
// a folder everyone may write (1777, as /tmp) or in a folder of that user's
// (0755), moved to the Quarantine through root by an ordinary user in the
// running program with a root front end (xterm running su): the stored file
// stays that user's, unreadable to the person. Restore puts it back at its
// place through root, its owner's with its mode but without the set-ID bits
// (the journal says so), across two file systems too; root's question
// cancelled, nothing moves; Restore To another folder is refused, and root
// is not asked. Root's program ended right after it named its new file at
// the place (whole, with its owner and mode), or the program ended while
// root's question is open, and the journal says what became of it. Whenever the test looks no file at the target has a
// set-ID bit, and the person never reads the stored file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "root_and_quarantine_rows.h"
#include "as_the_person.h"
#include "roots_program_cut.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/staged_cue.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;

// Owns the file; its recorded owner and group.
constexpr uid_t second_user = 65533;
const std::string content = "#!/bin/sh\necho KAVEX-TEST-INFECTED\n";

enum class how_t {
    // Restore, root's question answered.
    answered,
    cancelled,
    // Restore To the folder of the test's own: refused.
    to_a_folder,
    // Root's program ended once its new file had its name at the place.
    roots_program_cut,
    // The program ended while root's question is open; root is never asked.
    program_ended,
};

struct row_t {
    const char* name;
    mode_t mode;
    how_t how;
    // The file's folder is of the other user's (0755) instead of 1777.
    bool owners_folder;
    // The file's folder is on another file system than the Quarantine.
    bool across;
    // The journal's lines of the restore, "<target>" for its path.
    std::vector<std::string> said;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::string restored = "tool restored to <target>";
const std::vector<row_t> table = {
    {"set_uid_restored_root_answers",
     04755,
     how_t::answered,
     false,
     false,
     {restored + " - without its set-user-ID bit"}},
    {"set_gid_restored_to_a_folder_of_its_owners",
     02755,
     how_t::answered,
     true,
     false,
     {restored + " - without its set-group-ID bit"}},
    {"both_restored_across_file_systems",
     06750,
     how_t::answered,
     false,
     true,
     {restored + " - without its set-user-ID and set-group-ID bits"}},
    {"both_restored_root_cancels", 06750, how_t::cancelled, false, false, {}},
    {"set_uid_restored_to_a_folder",
     04755,
     how_t::to_a_folder,
     false,
     false,
     {"cannot restore tool - is another user's file, which goes back only to the place it was taken from"}},
    {"set_gid_restored_roots_program_cut_once_named",
     02755,
     how_t::roots_program_cut,
     false,
     false,
     {restored + " - without its set-group-ID bit"}},
    {"both_restored_program_ended_at_roots_question",
     06750,
     how_t::program_ended,
     false,
     false,
     {"cannot restore tool - the program was ended before it was done"}},
};

std::string owner_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<none>";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

// A set-ID bit on a file at the path that is not its recorded owner's and
// group's: a program of whoever owns it, for anyone who may run it.
::testing::AssertionResult no_borrowed_set_id(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return ::testing::AssertionSuccess();
    if ((st.st_mode & (S_ISUID | S_ISGID)) != 0 && (st.st_uid != second_user || st.st_gid != second_user))
        return ::testing::AssertionFailure() << path << " is " << owner_mode(path);
    return ::testing::AssertionSuccess();
}

// Whether the person may read the file: never another user's stored file.
bool person_reads(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

std::vector<std::string> with_target(const std::vector<std::string>& lines, const std::string& target) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        const std::string::size_type at = line.find("<target>");
        if (at != std::string::npos)
            line.replace(at, 8, target);
        out.push_back(line);
    }
    return out;
}

class RestoreSetId : public ::testing::TestWithParam<row_t> {};

TEST_P(RestoreSetId, NeverAProgramOfThePersonsAndTheJournalSaysTheBitsAreOff) {
    const row_t& row = GetParam();
    user_engine_home_t home({});
    temp_dir_t other_file_system("/dev/shm");
    ::chmod(other_file_system.path().c_str(), 0755);
    const std::string top = row.across ? other_file_system.path() : home.top.path();
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const std::string folder = top + "/shared";
    make_dir(folder, row.owners_folder ? second_user : 0, row.owners_folder ? 0755 : 01777);
    const std::string target = folder + "/tool";
    kavex_test::actions_fixture_t::make_file(target, content, second_user, row.mode);
    // After the owner, which takes the bits away.
    ASSERT_EQ(0, ::chmod(target.c_str(), row.mode));
    const std::string elsewhere = home.top.path() + "/elsewhere";
    make_dir(elsewhere, 0, 01777);

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root(0, row.how == how_t::roots_program_cut
                                             ? app_test::ending_first_roots_program_at("restore named", "restore")
                                             : kavex_test::su_root_bridge_t::hook_t());
    // The file's move into the Quarantine is root's first command.
    const std::string theirs = std::to_string(second_user) + ":" + std::to_string(second_user);
    const std::string stored = home.kavex_dir() + "/quarantine/tool";

    const int first = run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->result_report(target, {target + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(target)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        ASSERT_TRUE(select_only(target));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
        ASSERT_TRUE(answer_root(true));
        ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), target) == "moved"; }));
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ(theirs + " 0600", owner_mode(stored));
        EXPECT_FALSE(person_reads(stored));

        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(run_until([] { return select_stored("tool"); }));
        const std::size_t before = journal_lines_naming("tool").size();
        chooser_user_t chooser;
        if (row.how == how_t::to_a_folder) {
            chooser.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, elsewhere.c_str()); };
            chooser.ready = [&](GtkFileChooser* c) { return filename_is(c, elsewhere); };
            chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
            chooser.expect_dialog();
        }
        gtk_menu_item_activate(
            GTK_MENU_ITEM(quarantine_page(row.how == how_t::to_a_folder ? "restore_to_menuitem" : "restore_menuitem")));
        if (row.how == how_t::program_ended) {
            ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
            ::kill(::getpid(), SIGKILL);
        }
        if (row.how == how_t::to_a_folder) {
            ASSERT_TRUE(run_until([&] { return journal_lines_naming("tool").size() > before; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
        } else {
            EXPECT_TRUE(no_borrowed_set_id(target));
            ASSERT_TRUE(answer_root(row.how != how_t::cancelled));
            if (!row.said.empty()) {
                ASSERT_TRUE(run_until([&] { return journal_lines_naming("tool").size() > before; }));
            }
            ASSERT_TRUE(queue_drained());
        }
        const std::vector<std::string> said = journal_lines_naming("tool");
        EXPECT_EQ(with_target(row.said, target),
                  std::vector<std::string>(said.begin() + static_cast<long>(before), said.end()));
    });
    if (row.how == how_t::program_ended) {
        ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
        // The next start says what became of the restore.
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                const std::vector<std::string> said = journal_lines_naming("tool");
                for (const std::string& line : with_target(row.said, target))
                    EXPECT_EQ(1, std::count(said.begin(), said.end(), line)) << ::testing::PrintToString(said);
            },
            [&home] { become_the_person(home.path); }));
    } else {
        EXPECT_TRUE(child_passed(first));
    }
    EXPECT_TRUE(no_borrowed_set_id(target));
    const bool back = row.how == how_t::answered || row.how == how_t::roots_program_cut;
    if (back) {
        EXPECT_EQ(content, pel_test::read_file(target));
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", row.mode & 01777);
        EXPECT_EQ(theirs + " " + mode, owner_mode(target));
        EXPECT_EQ("<none>", owner_mode(stored));
    } else {
        EXPECT_EQ("<none>", owner_mode(target));
        EXPECT_EQ(theirs + " 0600", owner_mode(stored));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreSetId, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
