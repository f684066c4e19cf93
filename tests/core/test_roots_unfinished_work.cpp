// Root's program ended at one of its steps (as a kill or a power cut ends
// it) while acting on a second user's file for the person, an ordinary user,
// through a root front end (xterm running su): what it left that only root
// can remove keeps the action's record, and the journal says what is left
// where; the next start asks root once, with the root question naming the
// file and what is left, and root's program finishes or undoes it. Root's
// answer leaves one true line, the file gone, stored as the person's own or
// cured at its path, and nothing hidden in its folder; a cancel keeps the
// record, says what is left where, and the start after asks again. A file
// root moved out and never gave the person goes back to its path, or stays
// where it is and is told; it is never stored as the other user's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "roots_program_cut.h"
#include "as_the_person.h"
#include "base/folder_names.h"
#include "base/store_soon.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "quarantined.h"
#include "root_and_quarantine_rows.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "threat_actions.h"
#include "threats/root_file_act.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

// Owns the file the person asks root to act on.
constexpr uid_t second_user = 65533;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string cured_content = "head  tail\n";

// What is at the path once root has answered.
enum class after_t { gone, infected, cured };

struct row_t {
    const char* name;
    kind_t kind;
    // The step of root's program it is ended at.
    const char* step;
    // The mode of the second user's folder (01777: a sticky folder as /tmp).
    mode_t folder_mode;
    // The folder is on another file system than the person's home.
    bool across;
    // What is left where, said by the first run's line with "<left>".
    std::string left;
    // The line of the start at which root answers.
    std::string answered;
    after_t after;
    // Entries of the path in the Quarantine in the end: a backup kept, or
    // the file itself.
    int stored;
    // The start after the first cancels the root question; the third answers.
    bool cancel_first = false;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::string ended = " - the command run as root ended before it was done";
const std::string at_the_next_start = " - root is asked to finish or undo it at the next start";
const std::string cancelled = " - the question for root's password was cancelled";
const std::string again = " - root is asked again at the next start";

const std::vector<row_t> table = {
    {"delete_ended_with_the_file_set_aside_in_a_sticky_folder", kind_t::remove, "set aside", 01777, false,
     " - the file is left at <left>", "<path> - removed", after_t::gone, 1},
    {"delete_ended_with_the_file_set_aside_then_cancelled", kind_t::remove, "set aside", 0755, false,
     " - the file is left at <left>", "<path> - removed", after_t::gone, 1, true},
    {"cure_ended_with_roots_copy_named", kind_t::cure, "linked", 0755, false,
     " - the cured copy made as root is left at <left>", "cannot cure <path>" + ended, after_t::infected, 0},
    {"cure_ended_with_roots_copy_named_then_cancelled", kind_t::cure, "linked", 0755, false,
     " - the cured copy made as root is left at <left>", "cannot cure <path>" + ended, after_t::infected, 0, true},
    {"cure_ended_right_after_its_exchange", kind_t::cure, "exchanged", 0755, false, " - the original is left at <left>",
     "<path> - cured", after_t::cured, 1},
    {"move_across_ended_with_the_original_set_aside", kind_t::move, "set aside", 0755, true,
     " - the original is left at <left>", "<path> - moved to Quarantine", after_t::gone, 1},
};

std::string text_at(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path)) ? read_file(path) : "<gone>";
}

std::string with(std::string text, const std::string& path, const std::string& left) {
    text = with_path(text, path);
    const std::string::size_type at = text.find("<left>");
    if (at != std::string::npos)
        text.replace(at, 6, left);
    return text;
}

bool has_record(const std::string& home) { return !names_in(home + "/.kavex/tmp/actions").empty(); }

// The root question of a start: shown on its own, naming the file and what
// is left; answered (su) or cancelled.
void answer_roots_question(const std::string& path, const std::string& left, bool ok) {
    ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
    const std::string question = gtk_label_get_text(GTK_LABEL(widget("su_question_label")));
    EXPECT_NE(std::string::npos, question.find(path)) << question;
    EXPECT_NE(std::string::npos, question.find(left)) << question;
    if (!ok) {
        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
        return;
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
    gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
}

// Every file in the person's folders that is not theirs is another user's
// copy of one name that only its owner may read, with no set-ID bit: nothing
// of another user's becomes readable to the person there.
::testing::AssertionResult nothing_readable_of_others(const std::string& dir) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid == kavex_test::other_uid)
            continue;
        if ((st.st_mode & 07177) != 0 || st.st_nlink != 1)
            return ::testing::AssertionFailure() << e.path() << " is " << std::oct << (st.st_mode & 07777);
    }
    return ::testing::AssertionSuccess();
}

class RootsUnfinishedWork : public ::testing::TestWithParam<row_t> {};

TEST_P(RootsUnfinishedWork, IsFinishedOrUndoneAsRootAtTheNextStart) {
    const row_t& row = GetParam();
    user_engine_home_t home({});
    temp_dir_t other_file_system("/dev/shm");
    ::chmod(other_file_system.path().c_str(), 0755);
    const std::string top = row.across ? other_file_system.path() : home.top.path();
    const std::string folder = top + "/others";
    kavex_test::actions_fixture_t::make_dir(folder, row.folder_mode == 01777 ? 0 : second_user, row.folder_mode);
    const std::string path = folder + "/threat.bin";
    kavex_test::actions_fixture_t::make_file(path, content, second_user, 0644);

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root(0, ending_first_roots_program_at(row.step));
    setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        const std::size_t arrived = journal_lines_naming(path).size();
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(item_of(row.kind))));
        ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
        gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
        ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() > arrived; }));
        const std::string left = folder + "/" + private_name_in(folder);
        ASSERT_NE(folder + "/", left) << "nothing left by root's program";
        const std::vector<std::string> said = journal_lines_naming(path);
        EXPECT_EQ(std::vector<std::string>{with("<path>" + ended + row.left + at_the_next_start, path, left)},
                  std::vector<std::string>(said.begin() + static_cast<long>(arrived), said.end()));
        EXPECT_TRUE(has_record(home.path));
        // The program ended with the journal kept, as at a log-out.
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    }));
    // The name root's program left, as the first run named it.
    const std::string left = folder + "/" + private_name_in(folder);
    ASSERT_NE(folder + "/", left);

    // The starts after it: root cancelled first where the row says so.
    for (const bool ok : row.cancel_first ? std::vector<bool>{false, true} : std::vector<bool>{true}) {
        SCOPED_TRACE(ok ? "root answers" : "root's question cancelled");
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                const std::size_t before = journal_lines_naming(path).size();
                answer_roots_question(path, left, ok);
                const std::string expected =
                    ok ? with(row.answered, path, left) : with("<path>" + cancelled + row.left + again, path, left);
                ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() > before; }));
                ASSERT_TRUE(queue_drained());
                const std::vector<std::string> said = journal_lines_naming(path);
                EXPECT_EQ(std::vector<std::string>{expected},
                          std::vector<std::string>(said.begin() + static_cast<long>(before), said.end()));
                ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
                // The record goes once root's answer is told and stored, and
                // only then.
                EXPECT_TRUE(run_until([&] { return has_record(home.path) != ok; }));
            },
            [&home] { become_the_person(home.path); }));
        if (!ok) {
            EXPECT_EQ(left.substr(left.rfind('/') + 1), private_name_in(folder));
        }
        if (HasFailure())
            break;
    }

    switch (row.after) {
    case after_t::gone:
        EXPECT_EQ("<gone>", text_at(path));
        break;
    case after_t::infected:
        EXPECT_EQ(content, text_at(path));
        break;
    case after_t::cured:
        EXPECT_EQ(cured_content, text_at(path));
        break;
    }
    // Nothing hidden left in the file's folder.
    EXPECT_EQ("", private_name_in(folder));
    const std::vector<std::string> stored = quarantined(home.path);
    EXPECT_EQ(row.stored, std::count(stored.begin(), stored.end(), path));
    // What the Quarantine holds is the person's own, or the other user's
    // that the person cannot read.
    EXPECT_TRUE(nothing_readable_of_others(home.kavex_dir()));
}

INSTANTIATE_TEST_SUITE_P(Table, RootsUnfinishedWork, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

// Root's program putting back a second user's file the person moved into the
// Quarantine, ended once its copy was whole at a private name of the place's
// folder, which takes no unnamed file: the journal says where that copy is,
// and the next start asks root once, naming it; root's program removes it,
// the journal says the file was not put back, and the entry stays in the
// Quarantine, from where the next Restore puts it back.
TEST(RootsUnfinishedRestore, ItsCopyAtAPrivateNameIsUndoneAsRootAtTheNextStart) {
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/others";
    kavex_test::actions_fixture_t::make_dir(folder, second_user, 0755);
    const std::string path = folder + "/threat.bin";
    kavex_test::actions_fixture_t::make_file(path, content, second_user, 0644);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root(
        0, ending_first_roots_program_at("restore copied", "restore", {"KAVEX_TEST_NO_UNNAMED=1"}));
    setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
    const std::string left_text = " - the unfinished copy made as root to put it back is left at <left>";
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_NO_FATAL_FAILURE(move_as_root(path));
            pel::pel_main()->switch_component("Quarantine");
            const std::size_t before = journal_lines_naming(path).size();
            ASSERT_TRUE(run_until([] { return select_stored("threat.bin"); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() > before; }));
            ASSERT_TRUE(queue_drained());
            const std::string left = folder + "/" + private_name_in(folder);
            ASSERT_NE(folder + "/", left) << "nothing left by root's program";
            const std::vector<std::string> said = journal_lines_naming(path);
            EXPECT_EQ(std::vector<std::string>{with("<path>" + ended + left_text + at_the_next_start, path, left)},
                      std::vector<std::string>(said.begin() + static_cast<long>(before), said.end()));
            EXPECT_TRUE(has_record(home.path));
            ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        },
        [&home] {
            give_to_user(home.path);
            become_the_person(home.path);
        }));
    const std::string left = folder + "/" + private_name_in(folder);
    ASSERT_NE(folder + "/", left);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            const std::size_t before = journal_lines_naming("threat.bin").size();
            answer_roots_question(path, left, true);
            ASSERT_TRUE(run_until([&] { return journal_lines_naming("threat.bin").size() > before; }));
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming("threat.bin");
            EXPECT_EQ(std::vector<std::string>{"cannot restore threat.bin" + ended},
                      std::vector<std::string>(said.begin() + static_cast<long>(before), said.end()));
            EXPECT_EQ("", private_name_in(folder));
            EXPECT_EQ("<gone>", text_at(path));
            // Still in the Quarantine, and put back by the next Restore.
            pel::pel_main()->switch_component("Quarantine");
            const std::size_t restored = journal_lines_naming("threat.bin").size();
            ASSERT_TRUE(run_until([] { return select_stored("threat.bin"); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] { return journal_lines_naming("threat.bin").size() > restored; }));
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> back = journal_lines_naming("threat.bin");
            EXPECT_EQ(std::vector<std::string>{"threat.bin restored to " + path},
                      std::vector<std::string>(back.begin() + static_cast<long>(restored), back.end()));
            ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        },
        // The second user's file root stored in the home stays theirs.
        [&home] { become_the_person(home.path); }));
    EXPECT_EQ(content, text_at(path));
    EXPECT_EQ("", private_name_in(folder));
    EXPECT_TRUE(quarantined(home.path).empty());
}

// Root's program moving another user's file ended at each of its steps: the
// file arrives as a copy that stays that user's with mode 0600, named only
// once whole, so that no end leaves it readable, runnable or set-ID in the
// person's folder; what became of it is said.
TEST(RootsUnfinishedMove, AnotherUsersFileIsNeverLeftReadableInThePersonsFolder) {
    const struct {
        const char* step;
        std::string said;
        bool moved;
    } table[] = {
        {"copied", "cannot move file <path> - the command run as root did not move it", false},
        {"unlinked", "<path> - moved to Quarantine", true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.step);
        user_engine_home_t home({});
        const std::string folder = home.top.path() + "/others";
        kavex_test::actions_fixture_t::make_dir(folder, 0, 01777);
        const std::string path = folder + "/threat.bin";
        kavex_test::actions_fixture_t::make_file(path, content, second_user, 04755);
        ASSERT_EQ(0, ::chmod(path.c_str(), 04755));
        kavex_test::su_stand_ins_t front_ends({"xterm"});
        front_ends.put_before_system_path_for_any_user();
        kavex_test::su_root_bridge_t root(0, ending_first_roots_program_at(row.step),
                                          [&home](std::vector<std::string>&) {
                                              // Looked at right after root's program ended.
                                              EXPECT_TRUE(nothing_readable_of_others(home.kavex_dir()));
                                          });
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(path)});
            ASSERT_TRUE(queue_drained());
            const std::size_t arrived = journal_lines_naming(path).size();
            give_to_user(home.path);
            ASSERT_EQ(0, setgid(kavex_test::other_uid));
            ASSERT_EQ(0, setuid(kavex_test::other_uid));
            ASSERT_TRUE(select_only(path)) << "no row " << path;
            gtk_menu_item_activate(GTK_MENU_ITEM(page(item_of(kind_t::move))));
            ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
            gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
            ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() > arrived; }));
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming(path);
            EXPECT_EQ(std::vector<std::string>{with_path(row.said, path)},
                      std::vector<std::string>(said.begin() + static_cast<long>(arrived), said.end()));
            EXPECT_TRUE(nothing_readable_of_others(home.kavex_dir()));
        }));
        EXPECT_EQ(row.moved ? "<gone>" : content, text_at(path));
        const std::vector<std::string> stored = quarantined(home.path);
        EXPECT_EQ(row.moved ? 1 : 0, std::count(stored.begin(), stored.end(), path));
        EXPECT_TRUE(nothing_readable_of_others(home.kavex_dir()));
        EXPECT_FALSE(has_record(home.path));
    }
}

} // namespace
