// The scan-target tree bound through the settings kit, inside the running
// program (the tree follows the program's settings).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "scanner/multi_dir_tree.h"
#include "scanner/path_selecting_rules.h"
#include "scanner/scan_tree_support.h"
#include "windows/widget_group.h"
#include "windows/widget_t.h"

namespace {

using tree_test::rows_t;
typedef std::vector<std::string> list_t;

const char* const home_row = "Home directory";

TEST(KitTree, TicksDriveTheGroupAndSetValueLeavesTheTicksEditable) {
    tree_test::crafted_home_t home;
    tree_test::in_program(home, [&] {
        GtkTreeView* view = tree_test::scanner_view();
        pel::multi_dir_tree_t tree(view);
        rows_t rows(view);
        rows.expand(home_row, home.path);

        pel::widget_group_t group;
        int any_changed = 0, all_unchanged = 0;
        group.sig_any_changed.connect([&] { ++any_changed; });
        group.sig_all_unchanged.connect([&] { ++all_unchanged; });
        auto binding = boost::make_shared<pel::widget_t<pel::multi_dir_tree_t, pel::string_list_t>>(&tree);
        EXPECT_EQ(&tree, binding->get());
        EXPECT_FALSE(binding->changed());
        group.add_widget(binding);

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
        binding->set_value({home.p("user/docs"), home.p("user")});
        EXPECT_EQ(list_t{home.p("user")}, binding->get_value());
        EXPECT_EQ("ticked", rows.state(home_row, home.p("user")));
        EXPECT_EQ("unticked", rows.state(home_row, home.p("empty")));
        EXPECT_TRUE(tree.row_selected()) << "a value with paths keeps the highlight";
        EXPECT_TRUE(group.changed());
        rows.click(home_row, home.p("file.txt"));
        EXPECT_EQ("ticked", rows.state(home_row, home.p("file.txt")));

        // An empty value also takes the highlight away.
        all_unchanged = 0;
        binding->set_value({});
        EXPECT_FALSE(tree.row_selected());
        EXPECT_EQ(list_t{}, binding->get_value());
        EXPECT_EQ("unticked", rows.state(home_row, home.p("file.txt")));
        EXPECT_EQ(1, all_unchanged);
    });
}

} // namespace
