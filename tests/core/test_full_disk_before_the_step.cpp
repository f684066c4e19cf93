// A Delete or a Cure that a full ~/.kavex stops before its step (its record
// cannot take what the step is about to do) names the file and says it was
// not done, in the program's "cannot <action> <path> - <why>" form; the file
// stays as it was. In the running program as an ordinary user, ~/.kavex on
// a small file system filled once the action is recorded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "small_file_system.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";

struct action_t {
    const char* name;
    const char* item;
    const char* refusal;
};

std::ostream& operator<<(std::ostream& out, const action_t& a) { return out << a.name; }

const std::vector<action_t> actions = {
    {"delete", "popup_menuitem_delete", "cannot remove "},
    {"cure", "popup_menuitem_cure", "cannot cure "},
};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class FullDiskBeforeTheStep : public ::testing::TestWithParam<action_t> {};

} // namespace

TEST_P(FullDiskBeforeTheStep, NamesTheFileAndSaysItWasNotDone) {
    const action_t& a = GetParam();
    user_engine_home_t home({});
    small_fs::unmount_t unmount;
    if (!small_fs::on_small_file_system(home.kavex_dir()))
        GTEST_SKIP() << "no file system can be mounted here";
    unmount.mounted = home.kavex_dir();
    const std::string folder = home.top.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string path = folder + "/" + a.name + ".bin";
    std::ofstream(path) << content;
    const std::string head = a.refusal + path + " - cannot write ";

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        // No backup: the record is all the step needs room for.
        pel::pel_main()->conf()->QuarantineKeep = false;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        give_to_user(home.path);
        give_to_user(folder);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        const std::string kavex = home.kavex_dir();
        const auto filled = std::make_shared<bool>(false);
        fileact::set_step_hook([kavex, filled](const char* reached) {
            if (std::string(reached) != "recorded" || *filled)
                return;
            *filled = true;
            small_fs::fill_up(kavex);
        });
        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page(a.item)));
        ASSERT_TRUE(run_until([&] {
            for (const std::string& line : journal_lines_naming(path))
                if (line.rfind(a.refusal + path + " - ", 0) == 0)
                    return true;
            return false;
        })) << ::testing::PrintToString(journal_lines_naming(path));
        EXPECT_TRUE(*filled);
        // One error names the file, and says why.
        std::vector<std::string> told;
        for (const auto& m : pel::journal()->get_messages())
            if (m.type == pel::notify::errors && m.text.find(path) != std::string::npos)
                told.push_back(m.text);
        ASSERT_EQ(1u, told.size()) << ::testing::PrintToString(told);
        EXPECT_EQ(0u, told[0].rfind(head, 0)) << told[0];
        EXPECT_TRUE(ends_with(told[0], ": No space left on device")) << told[0];
        EXPECT_EQ("", action_of(list_rows("Scanner Panel"), path));
    }));
    EXPECT_EQ(content, read_file(path));
}

INSTANTIATE_TEST_SUITE_P(Actions, FullDiskBeforeTheStep, ::testing::ValuesIn(actions),
                         [](const ::testing::TestParamInfo<action_t>& info) { return std::string(info.param.name); });
