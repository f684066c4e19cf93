// Another user's set-user-ID and set-group-ID programs (4755, 2755, 6750) in
// a folder everyone may write (1777, as /tmp), moved to the Quarantine
// through root by an ordinary user in the running program with a root front
// end (xterm running su), then restored to their place or into a chosen
// folder (on the Quarantine's file system and on another one): root's
// question answered or cancelled, or the program ended right after the file
// was placed and started again as the person, root answering or cancelling
// then. Whenever the test looks (under root's question, at the end, right
// after the kill and at the next start) no file at the target has a set-ID
// bit unless it is its recorded owner's and group's; the bits do not come
// back, and the journal says so. The next start asks root for the owner and
// group the cut restore could not give.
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

enum class to_t {
    its_place,
    // A folder chosen with Restore to, on the Quarantine's file system.
    folder,
    // The same on another file system (/dev/shm, a tmpfs).
    other_file_system,
};

struct row_t {
    const char* name;
    mode_t mode;
    to_t to;
    // The program is ended (SIGKILL) right after the file was placed, and
    // root is asked at the next start.
    bool cut;
    bool root_answers;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::vector<row_t> table = {
    {"set_uid_restored_root_answers", 04755, to_t::its_place, false, true},
    {"set_gid_restored_to_a_folder_root_cancels", 02755, to_t::folder, false, false},
    {"both_restored_to_another_file_system_root_answers", 06750, to_t::other_file_system, false, true},
    {"set_uid_restored_to_another_file_system_root_cancels", 04755, to_t::other_file_system, false, false},
    {"both_restored_root_cancels", 06750, to_t::its_place, false, false},
    {"both_restored_cut_then_root_answers", 06750, to_t::its_place, true, true},
    {"set_gid_restored_cut_then_root_cancels", 02755, to_t::its_place, true, false},
    {"set_uid_restored_to_a_folder_cut_then_root_cancels", 04755, to_t::folder, true, false},
    {"set_gid_restored_to_another_file_system_cut_then_root_answers", 02755, to_t::other_file_system, true, true},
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

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

bool select_stored(const std::string& name) {
    GtkTreeView* tree = GTK_TREE_VIEW(quarantine_page("quarantine_treeview"));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_unselect_all(selection);
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    bool found = false;
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (kavex_test::cell_text(model, it, 1) == name) {
            gtk_tree_selection_select_iter(selection, it);
            found = true;
        }
    });
    return found;
}

// Answers root's question (su, the password not kept) or cancels it, once
// it is up.
bool answer_root(bool answers) {
    if (!run_until([] { return visible(widget("su_dialog")); }))
        return false;
    if (!answers) {
        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
        return true;
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
    gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
    return true;
}

bool journal_holds(const std::string& path, const std::string& line) {
    const std::vector<std::string> said = journal_lines_naming(path);
    return std::find(said.begin(), said.end(), line) != said.end();
}

std::string without_bits(mode_t mode) {
    switch (mode & (S_ISUID | S_ISGID)) {
    case S_ISUID:
        return "restored without its set-user-ID bit";
    case S_ISGID:
        return "restored without its set-group-ID bit";
    default:
        return "restored without its set-user-ID and set-group-ID bits";
    }
}

class RestoreSetId : public ::testing::TestWithParam<row_t> {};

TEST_P(RestoreSetId, NeverAProgramOfThePersonsAndTheJournalSaysTheBitsAreOff) {
    const row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string top = home.top.path();
    temp_dir_t other_file_system("/dev/shm");
    ::chmod(other_file_system.path().c_str(), 0755);
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const std::string folder = top + "/shared";
    make_dir(folder, 0, 01777);
    const std::string path = folder + "/tool";
    kavex_test::actions_fixture_t::make_file(path, content, second_user, row.mode);
    // After the owner, which takes the bits away.
    ASSERT_EQ(0, ::chmod(path.c_str(), row.mode));
    std::string to_folder = folder;
    if (row.to != to_t::its_place) {
        to_folder = (row.to == to_t::folder ? top : other_file_system.path()) + "/to";
        make_dir(to_folder, 0, 01777);
    }
    if (row.to == to_t::other_file_system) {
        struct stat a {
        }, b{};
        ASSERT_EQ(0, ::stat(to_folder.c_str(), &a));
        ASSERT_EQ(0, ::stat(home.path.c_str(), &b));
        ASSERT_NE(a.st_dev, b.st_dev) << "/dev/shm is on the Quarantine's file system";
    }
    const std::string target = to_folder + "/tool";
    const std::string restored_line = "tool restored to " + target + (row.to == to_t::its_place ? "" : ".");
    const std::string bits_line = target + " - " + without_bits(row.mode);
    const std::string root_line = row.root_answers ? target + " - its owner and group are given back"
                                                   : "cannot give " + target +
                                                         " back its owner and group - the question for root's "
                                                         "password was cancelled";

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;

    // Waits for root's answer, looking at the target under the question.
    const auto root_gives_back = [&] {
        ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
        EXPECT_TRUE(no_borrowed_set_id(target));
        ASSERT_TRUE(answer_root(row.root_answers));
        ASSERT_TRUE(run_until([&] { return journal_holds(target, root_line); }))
            << ::testing::PrintToString(journal_lines_naming(target));
        ASSERT_TRUE(queue_drained());
        const std::vector<std::string> said = journal_lines_naming(target);
        for (const std::string& line : {restored_line, bits_line, root_line})
            EXPECT_EQ(1, std::count(said.begin(), said.end(), line)) << line << "\n" << ::testing::PrintToString(said);
    };

    const int first = run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
        ASSERT_TRUE(answer_root(true));
        ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) == "moved"; }));
        ASSERT_TRUE(queue_drained());

        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(run_until([] { return select_stored("tool"); }));
        if (row.cut)
            setenv(pel::staged_cue_variable, ("restore_placed " + std::to_string(SIGKILL)).c_str(), 1);
        chooser_user_t chooser;
        if (row.to != to_t::its_place) {
            chooser.prepare = [&](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, to_folder.c_str()); };
            chooser.ready = [&](GtkFileChooser* c) { return filename_is(c, to_folder); };
            chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
            chooser.expect_dialog();
        }
        gtk_menu_item_activate(
            GTK_MENU_ITEM(quarantine_page(row.to == to_t::its_place ? "restore_menuitem" : "restore_to_menuitem")));
        if (row.cut) {
            run_until([] { return false; });
            ADD_FAILURE() << "the program was not ended once the file was placed";
            return;
        }
        root_gives_back();
    });
    if (row.cut) {
        ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
        ASSERT_EQ(content, pel_test::read_file(target));
        EXPECT_TRUE(no_borrowed_set_id(target));
        // The next start is the person's from the beginning: it finishes the
        // restore and asks root.
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                EXPECT_TRUE(no_borrowed_set_id(target));
                root_gives_back();
            },
            [&] {
                setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
                as_user_from_the_start(home)();
            }));
    } else {
        EXPECT_TRUE(child_passed(first));
    }
    EXPECT_EQ(content, pel_test::read_file(target));
    EXPECT_TRUE(no_borrowed_set_id(target));
    const uid_t owner = row.root_answers ? second_user : kavex_test::other_uid;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", row.mode & 01777);
    EXPECT_EQ(std::to_string(owner) + ":" + std::to_string(owner) + " " + mode, owner_mode(target));
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreSetId, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
