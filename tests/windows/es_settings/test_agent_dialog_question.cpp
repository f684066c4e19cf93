// The question before the agent configuration dialog is started as root
// says what runs as root: the program and its arguments, each set apart as
// root's question sets apart every name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "core/app_child.h"
#include "core/settings_window_driver.h"
#include "kavex_test_paths.h"
#include "windows/es_settings/agent_dialog_question.h"

namespace {

using namespace app_test;

// One case of the question: a name for the test, the command handed to agent_dialog_question, and
// the exact text it must return.
struct question_row_t {
    const char* name;
    pel::pel_su_t::command_t command;
    std::string said;
};
// Makes gtest print a row by its name alone, both in failure messages and wherever the parameter
// is shown.
void PrintTo(const question_row_t& row, std::ostream* out) { *out << row.name; }

class AgentDialogQuestion : public ::testing::TestWithParam<question_row_t> {};

// Each row's command goes through agent_dialog_question, and the returned text must equal said
// character for character.
TEST_P(AgentDialogQuestion, NamesTheProgramAndItsArguments) {
    EXPECT_EQ(GetParam().said, pel::es_settings::agent_dialog_question(GetParam().command));
}

// The shared head of every expected question. Each row appends the quoted program and then an
// argument clause: "without arguments." for none, "with the argument" for one, and for two the
// arguments joined by "and".
const std::string start = "The command run as root will start the agent configuration dialog ";

// The lambda names each instantiated test after its row, so a case shows as
// Commands/AgentDialogQuestion.ForALogin.
INSTANTIATE_TEST_SUITE_P(
    Commands, AgentDialogQuestion,
    ::testing::Values(question_row_t{"WithoutArguments",
                                     {"/opt/kavex/hubsetup-gui"},
                                     start + "\"/opt/kavex/hubsetup-gui\", without arguments."},
                      question_row_t{"ForALogin",
                                     {"/opt/kavex/hubsetup-gui", "-l"},
                                     start + "\"/opt/kavex/hubsetup-gui\", with the argument \"-l\"."},
                      question_row_t{"ForLoginAndCredentials",
                                     {"/opt/kavex/hubsetup-gui", "-l", "-c"},
                                     start + "\"/opt/kavex/hubsetup-gui\", with the arguments \"-l\" and \"-c\"."},
                      // A staging root of another's naming is coded as any name.
                      question_row_t{"AProgramUnderALookAlikeName",
                                     {"/srv/st\u02bage/opt/kavex/hubsetup-gui"},
                                     start + "\"/srv/st\\u02bage/opt/kavex/hubsetup-gui\", without arguments."}),
    [](const ::testing::TestParamInfo<question_row_t>& info) { return std::string(info.param.name); });

// In the running program as an ordinary user: "Agent settings" on the
// central-protection page asks root's question, which names the staged
// dialog; cancelled, nothing runs.
TEST(AgentDialogQuestionShown, NamesTheDialogRunAsRoot) {
    // The uid and gid the test process drops to before opening the settings, so that the page has
    // to ask for root.
    const uid_t user = 65534;
    temp_dir_t top;
    ::chmod(top.path().c_str(), 0755);
    const std::string home = top.path() + "/home";
    ::mkdir(home.c_str(), 0755);
    ::mkdir((home + "/.kavex").c_str(), 0700);
    // Points the address, both sockets and the pid file at paths under the temporary home.
    std::ofstream(home + "/.kavex/kavex-warlin.conf")
        << "#version: 3\nAddress = local:" << home << "/none.main\nMainSocket = local:" << home
        << "/none.main\nSocket = local:" << home << "/none.task\nPidFile = " << home << "/none.pid\n";
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();

    // Ownership of home is handed to the user before rights are dropped, because lchown on those
    // files would be refused afterwards.
    EXPECT_TRUE(app_passes(home, {}, [&] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(home))
            ::lchown(e.path().c_str(), user, user);
        ::lchown(home.c_str(), user, user);
        // setgid comes first: once the uid is no longer root, changing the gid would be refused.
        ASSERT_EQ(0, setgid(user));
        ASSERT_EQ(0, setuid(user));
        open_settings();
        gtk_button_clicked(GTK_BUTTON(sw("es_config_button")));
        // run_until drives the main loop until su_dialog is visible, and fails if it never
        // appears.
        ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
        const std::string shown = gtk_label_get_text(GTK_LABEL(widget("su_question_label")));
        // The label holds a fixed question, a blank line, then the same text as the table rows:
        // the program under KAVEX_STAGING_ROOT, with no arguments.
        EXPECT_EQ("This action needs administrator rights. Which password will you enter?\n\n" + start + "\"" +
                      KAVEX_STAGING_ROOT + "/opt/kavex/hubsetup-gui\", without arguments.",
                  shown);
        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
        ASSERT_TRUE(kavex_test::run_until_idle());
        // After the cancel and an idle loop, the front end must have had no calls, so nothing ran
        // as root.
        EXPECT_TRUE(front_ends.calls().empty());
    }));
}

} // namespace
