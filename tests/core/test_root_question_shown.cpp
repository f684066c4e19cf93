// The question for root's password in the running program as an ordinary
// user with a root front end (xterm running su): Delete of another user's
// file in a folder the person may not write goes through root, and the su
// dialog shows, under its question, what root's program will do: the very
// text the front end is given with that command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "app_child.h"
#include "root_and_quarantine_rows.h"
#include "base/component.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;

constexpr uid_t second_user = 65533;
const std::string question = "This action needs administrator rights. Which password will you enter?";

TEST(RootQuestionShown, TheSuDialogSaysWhatTheCommandRunAsRootDoes) {
    user_engine_home_t home({});
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    // A long path, as a person's files often have, one of its names without
    // a blank: the question wraps it.
    const std::string outer = home.top.path() + "/a folder of another user, named at length";
    const std::string folder =
        outer + "/a_second_folder_below_it_whose_long_name_has_no_blanks_at_all_so_that_only_its_characters_break_it";
    make_dir(outer, second_user, 0755);
    make_dir(folder, second_user, 0755);
    const std::string path = folder + "/the threat found in it, with a long name of its own.bin";
    kavex_test::actions_fixture_t::make_file(path, "head KAVEX-TEST-INFECTED tail\n", second_user, 0644);

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    kavex_test::su_root_bridge_t root;

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = false;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        const std::size_t arrived = journal_lines_naming(path).size();
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_delete")));
        ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
        const std::string shown = gtk_label_get_text(GTK_LABEL(widget("su_question_label")));
        ASSERT_EQ(question + "\n\n", shown.substr(0, question.size() + 2)) << shown;
        const std::string said = shown.substr(question.size() + 2);
        EXPECT_EQ(0u, said.find("The command run as root will remove \"" + path + "\"")) << said;

        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
        gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
        ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() > arrived; }));
        const std::vector<std::string> lines = journal_lines_naming(path);
        EXPECT_EQ((std::vector<std::string>{path + " - removed"}),
                  std::vector<std::string>(lines.begin() + static_cast<long>(arrived), lines.end()));
        // The terminal was given the text of the command it ran.
        const auto calls = front_ends.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("xterm", calls.front().name);
        const std::vector<std::string>& args = calls.front().args;
        EXPECT_NE(args.end(), std::find(args.begin(), args.end(), said)) << said;
    }));
}

} // namespace

namespace {

using namespace app_test;

// What the person does, and the text root's question must show for it: a
// pattern where "<scratch>" stands for a name of the program's own in the
// person's temporary folder (made afresh each time), "<path>" for the file's
// path and "<stored>" for its entry in the Quarantine.
struct question_row_t {
    const char* name;
    // The file's name in the other user's folder.
    std::string file;
    // Its owner (the second user, or root) and mode.
    uid_t owner;
    mode_t mode;
    // The item of the scan page's menu, or "restore" for Restore on the
    // Quarantine page after a Move.
    const char* item;
    bool backup;
    std::string said;
};

std::ostream& operator<<(std::ostream& out, const question_row_t& row) { return out << row.name; }

const std::string theirs = "owned by user 65533 and group 65533,";
const std::vector<question_row_t> question_rows = {
    {"delete_with_a_backup", "threat.bin", 65533, 0640, "popup_menuitem_delete", true,
     "The command run as root will copy \"<path>\", " + theirs +
         " to \"<scratch>\" still its owner's, with mode 0600, which you cannot read, then remove it."},
    {"delete", "threat.bin", 65533, 0640, "popup_menuitem_delete", false,
     "The command run as root will remove \"<path>\", " + theirs.substr(0, theirs.size() - 1) + "."},
    {"move", "threat.bin", 65533, 0640, "popup_menuitem_quarantine", false,
     "The command run as root will move \"<path>\", " + theirs +
         " to \"<scratch>/threat.bin\" still its owner's, with mode 0600, which you cannot read."},
    {"cure_of_roots_program", "tool", 0, 04755, "popup_menuitem_cure", false,
     "The command run as root will replace \"<path>\", owned by user \"root\" and group \"root\", with the cured "
     "copy in \"<scratch>\", keeping its owner and mode but no set-user-ID or set-group-ID bit and no file "
     "capabilities."},
    {"restore", "threat.bin", 65533, 04750, "restore", false,
     "The command run as root will put \"<stored>\" back at \"<path>\" to user 65533 and group 65533 with mode "
     "0750, only where its own record shows that it took this very content from there."},
    // A name with slashes drawn by other characters (U+2215, U+2044): in the
    // question they are codes, and the quotes hold the whole name.
    {"a_name_with_look_alike_slashes", "x\xe2\x88\x95home\xe2\x81\x84y\".bin", 65533, 0640, "popup_menuitem_delete",
     false,
     "The command run as root will remove \"<folder>/x\\u2215home\\u2044y\\x22.bin\", " +
         theirs.substr(0, theirs.size() - 1) + "."},
};

// The pattern as a regular expression: everything as it is, but the
// markers.
std::regex pattern_of(std::string text, const std::string& path, const std::string& stored) {
    const auto escaped = [](const std::string& s) {
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        return std::regex_replace(s, special, R"(\$&)");
    };
    std::string out;
    for (std::string::size_type at = 0; at < text.size();) {
        const std::string::size_type mark = text.find('<', at);
        const std::string::size_type end = mark == std::string::npos ? mark : text.find('>', mark);
        if (mark == std::string::npos || end == std::string::npos) {
            out += escaped(text.substr(at));
            break;
        }
        out += escaped(text.substr(at, mark - at));
        const std::string name = text.substr(mark, end - mark + 1);
        if (name == "<scratch>")
            out += "[^\"]*/kavex-pel[-a-z]*\\.[A-Za-z0-9]{6}";
        else if (name == "<path>")
            out += escaped(path);
        else if (name == "<stored>")
            out += escaped(stored);
        else if (name == "<folder>")
            out += escaped(path.substr(0, path.rfind('/')));
        at = end + 1;
    }
    return std::regex(out);
}

// The text under the question once it is up, then answered with su.
std::string answered_question() {
    if (!run_until([] { return visible(widget("su_dialog")); }))
        return "<no question>";
    const std::string shown = gtk_label_get_text(GTK_LABEL(widget("su_question_label")));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
    gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
    return shown.rfind(question + "\n\n", 0) == 0 ? shown.substr(question.size() + 2) : shown;
}

class RootQuestionTexts : public ::testing::TestWithParam<question_row_t> {};

// The question for root's password says in words what the command run as
// root will do, from the values its command is made from: the action, each
// file, and whose it is; a name in it reads as no part of the sentence.
TEST_P(RootQuestionTexts, SayWhatTheCommandDoesFromItsOwnValues) {
    const question_row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/others";
    kavex_test::actions_fixture_t::make_dir(folder, row.owner == 0 ? 0 : second_user, 0755);
    const std::string path = folder + "/" + row.file;
    kavex_test::actions_fixture_t::make_file(path, "head KAVEX-TEST-INFECTED tail\n", row.owner, row.mode);
    ASSERT_EQ(0, ::chmod(path.c_str(), row.mode));
    const std::string stored = home.kavex_dir() + "/quarantine/" + row.file;

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = row.backup;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        ASSERT_TRUE(select_only(path));
        const bool restore = std::string(row.item) == "restore";
        gtk_menu_item_activate(GTK_MENU_ITEM(page(restore ? "popup_menuitem_quarantine" : row.item)));
        std::string said = answered_question();
        if (restore) {
            ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) == "moved"; }));
            pel::pel_main()->switch_component("Quarantine");
            ASSERT_TRUE(run_until([&] { return select_stored(row.file); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            said = answered_question();
        }
        EXPECT_TRUE(std::regex_match(said, pattern_of(row.said, path, stored))) << said;
        ASSERT_TRUE(queue_drained());
    }));
}

INSTANTIATE_TEST_SUITE_P(Table, RootQuestionTexts, ::testing::ValuesIn(question_rows),
                         [](const ::testing::TestParamInfo<question_row_t>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
