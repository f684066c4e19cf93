// The scan-target tree bound through the settings kit, inside the running
// program (the tree follows the program's settings). The program's child
// must not share an X connection with this test program, whose other tests
// open the display: the test runs in a fresh process of this program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "scanner/multi_dir_tree.h"
#include "scanner/path_selecting_rules.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "scanner/scan_tree_support.h"
#include "windows/widget_group.h"
#include "windows/widget_t.h"

namespace {

using tree_test::rows_t;
typedef std::vector<std::string> list_t;

const char* const home_row = "Home directory";

// Skips unless KAVEX_KIT_TREE_INNER is set, which the fork in
// TicksDriveTheGroupAndSetValueLeavesTheTicksEditable does before re-executing this binary with a
// filter naming this test alone.
TEST(KitTree, InnerTicksDriveTheGroupAndSetValueLeavesTheTicksEditable) {
    if (!g_getenv("KAVEX_KIT_TREE_INNER"))
        GTEST_SKIP() << "runs in the fresh process of TicksDriveTheGroupAndSetValueLeavesTheTicksEditable";
    tree_test::crafted_home_t home;
    tree_test::in_program(home, [&] {
        GtkTreeView* view = tree_test::scanner_view();
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        rows_t rows(view);
        // Opens the home row down to the crafted home so that the rows under it exist to be
        // clicked and read.
        rows.expand(home_row, home.path);

        pel::widget_group_t group;
        int any_changed = 0, all_unchanged = 0;
        group.sig_any_changed.connect([&] { ++any_changed; });
        group.sig_all_unchanged.connect([&] { ++all_unchanged; });
        // The binding wraps the tree itself, so get() hands back that same pointer, and nothing
        // counts as changed before the first edit.
        auto binding = boost::make_shared<pel::widget_t<pel::multi_dir_tree_t, pel::string_list_t>>(&tree);
        EXPECT_EQ(&tree, binding->get());
        EXPECT_FALSE(binding->changed());
        group.add_widget(binding);

        // One tick is enough for the group to report a change once, and the value becomes that
        // single path; restore() goes back to the empty value and the group reports unchanged.
        rows.click(home_row, home.p("user"));
        EXPECT_EQ(1, any_changed);
        EXPECT_EQ(list_t{home.p("user")}, binding->get_value());
        binding->restore();
        EXPECT_EQ(1, all_unchanged);
        EXPECT_EQ("unticked", rows.state(home_row, home.p("user")));

        // Ticks made read-only by a mode become editable with a value.
        pel::path_selecting_rules_t fixed;
        fixed.add_paths({home.p("empty")});
        tree.select(fixed, false);
        rows.select_row(home_row, home.p("file.txt"));
        // A path under another path in the value collapses into its parent: {user/docs, user}
        // reads back as {user}.
        binding->set_value({home.p("user/docs"), home.p("user")});
        EXPECT_EQ(list_t{home.p("user")}, binding->get_value());
        EXPECT_EQ("ticked", rows.state(home_row, home.p("user")));
        // The value replaces what the fixed rules had ticked instead of adding to it.
        EXPECT_EQ("unticked", rows.state(home_row, home.p("empty")));
        EXPECT_TRUE(tree.row_selected()) << "a value with paths keeps the highlight";
        EXPECT_TRUE(group.changed());
        // The tree must be editable again, or this click would leave file.txt unticked.
        rows.click(home_row, home.p("file.txt"));
        EXPECT_EQ("ticked", rows.state(home_row, home.p("file.txt")));

        // An empty value also takes the highlight away.
        all_unchanged = 0;
        // The value is empty again, as it was before the first click, so the group reports
        // unchanged once more.
        binding->set_value({});
        EXPECT_FALSE(tree.row_selected());
        EXPECT_EQ(list_t{}, binding->get_value());
        EXPECT_EQ("unticked", rows.state(home_row, home.p("file.txt")));
        EXPECT_EQ(1, all_unchanged);
    });
}

TEST(KitTree, TicksDriveTheGroupAndSetValueLeavesTheTicksEditable) {
    char self[4096];
    // readlink does not end the name with a NUL, so one byte is kept free for the terminator
    // written below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    temp_dir_t tmp;
    const std::string out = tmp / "out";
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout and stderr go to a file so that the parent can print the inner run's
        // output when it fails.
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("KAVEX_KIT_TREE_INNER", "1", 1);
        execl(self, self, "--gtest_filter=KitTree.InnerTicksDriveTheGroupAndSetValueLeavesTheTicksEditable",
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves this process without running the copied
        // parent's exit handlers.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const std::string output = read_text(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // A skipped inner test also exits with 0, so the summary line is what shows that the inner
    // test really ran and passed.
    EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test.")) << output;
}

} // namespace
