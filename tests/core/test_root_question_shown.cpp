// The question for root's password in the running program as an ordinary
// user with a root front end (xterm running su): Delete of another user's
// file in a folder the person may not write goes through root, and the su
// dialog shows, under its question, what root's program will do: the very
// text the front end is given with that command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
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
