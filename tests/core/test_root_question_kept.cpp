// "Keep this choice of password (su or sudo) until the program ends" keeps
// the way root is asked for, never the question itself, and says so: in the
// running program as an ordinary user, through each kind of root front end
// (stand-ins), a later root action still shows what it will do, and may
// still be declined. The terminals print the text as well, where the
// password is typed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/su_stand_ins.h"
#include "found_as_the_person.h"
#include "conf/pel_conf.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;

constexpr uid_t second_user = 65533;

struct kind_row_t {
    const char* name;
    // The one front end installed.
    std::string front_end;
    bool sudo;
    // It prints the text itself.
    bool terminal;
};
void PrintTo(const kind_row_t& row, std::ostream* out) { *out << row.name; }

bool delete_asked(const std::string& path) {
    if (!select_only(path))
        return false;
    gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_delete")));
    return run_until([] { return visible(widget("su_dialog")); });
}

// The text under the question.
std::string said() {
    const std::string shown = gtk_label_get_text(GTK_LABEL(widget("su_question_label")));
    const std::string::size_type cut = shown.find("\n\n");
    return cut == std::string::npos ? std::string() : shown.substr(cut + 2);
}

// The calls of the front end itself (a terminal's su or sudo apart).
std::vector<kavex_test::stand_in_call_t> calls_of(const kavex_test::su_stand_ins_t& front_ends,
                                                  const std::string& name) {
    std::vector<kavex_test::stand_in_call_t> out;
    for (const auto& call : front_ends.calls())
        if (call.name == name)
            out.push_back(call);
    return out;
}

class KeptAnswer : public ::testing::TestWithParam<kind_row_t> {};

TEST_P(KeptAnswer, LaterRootActionsStillShowTheirText) {
    const kind_row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/others";
    kavex_test::actions_fixture_t::make_dir(folder, second_user, 0755);
    std::vector<std::string> paths;
    for (const char* name : {"first.bin", "second.bin", "third.bin"}) {
        paths.push_back(folder + "/" + name);
        kavex_test::actions_fixture_t::make_file(paths.back(), "head KAVEX-TEST-INFECTED tail\n", second_user, 0644);
    }
    kavex_test::su_stand_ins_t front_ends({row.front_end});
    front_ends.put_before_system_path_for_any_user();

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        found_as_the_person(home, paths);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // The first: su or sudo, kept, as the check box says.
        ASSERT_TRUE(delete_asked(paths[0]));
        EXPECT_TRUE(visible(widget("su_save_checkbutton")));
        EXPECT_STREQ("Keep this choice of password (su or sudo) until the program ends",
                     gtk_button_get_label(GTK_BUTTON(widget("su_save_checkbutton"))));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(row.sudo ? "sudo_radiobutton" : "su_radiobutton")), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), TRUE);
        gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
        ASSERT_TRUE(run_until([&] { return calls_of(front_ends, row.front_end).size() == 1; }));

        // The second: its own text, answered.
        ASSERT_TRUE(delete_asked(paths[1])) << "the second root action showed no text";
        const std::string second = said();
        EXPECT_EQ(0u, second.find("The command run as root will remove \"" + paths[1] + "\"")) << second;
        gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
        ASSERT_TRUE(run_until([&] { return calls_of(front_ends, row.front_end).size() == 2; }));
        const kavex_test::stand_in_call_t call = calls_of(front_ends, row.front_end)[1];
        if (row.terminal) {
            EXPECT_NE(call.args.end(), std::find(call.args.begin(), call.args.end(), second)) << second;
            // The way root is asked for is the kept one.
            const std::string title =
                row.sudo ? "Kavex for Linux: Enter sudo password" : "Kavex for Linux: Enter administrator password";
            EXPECT_NE(call.args.end(), std::find(call.args.begin(), call.args.end(), title));
        }

        // The third: declined, nothing runs.
        ASSERT_TRUE(delete_asked(paths[2])) << "the third root action showed no text";
        EXPECT_EQ(0u, said().find("The command run as root will remove \"" + paths[2] + "\"")) << said();
        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
        ASSERT_TRUE(kavex_test::run_until_idle());
        EXPECT_EQ(2u, calls_of(front_ends, row.front_end).size());
    }));
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, KeptAnswer,
                         ::testing::Values(kind_row_t{"OneLineForRootsShellSu", "gksu", false, false},
                                           kind_row_t{"OneLineForRootsShellSudo", "gksudo", true, false},
                                           kind_row_t{"ArgumentVectorSu", "beesu", false, false},
                                           kind_row_t{"ArgumentVectorSudo", "beesu", true, false},
                                           kind_row_t{"TerminalSu", "xterm", false, true},
                                           kind_row_t{"TerminalSudo", "xterm", true, true}),
                         [](const ::testing::TestParamInfo<kind_row_t>& info) { return std::string(info.param.name); });

} // namespace
