/*
 * Checks that pel::split_absent_paths sorts paths into existing and absent lists, each in input
 * order. Symlinks are followed, so a dangling link or a link loop counts as absent. An empty input
 * leaves both lists empty.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "scanner/split_absent_paths.h"

typedef std::vector<std::string> paths_t;

TEST(SplitAbsentPaths, KeepsTheOrderAndFollowsLinks) {
    temp_dir_t dir;
    const std::string d = dir.path();
    dir.write("file", "x");
    ASSERT_EQ(0, ::symlink((d + "/file").c_str(), (d + "/good_link").c_str()));
    ASSERT_EQ(0, ::symlink((d + "/gone").c_str(), (d + "/dangling").c_str()));
    // These relative targets point at each other, so resolving either link never reaches a file,
    // and loop_a is expected among the absent paths.
    ASSERT_EQ(0, ::symlink("loop_b", (d + "/loop_a").c_str()));
    ASSERT_EQ(0, ::symlink("loop_a", (d + "/loop_b").c_str()));
    paths_t existing;
    paths_t absent;
    pel::split_absent_paths({d + "/dangling", d, "/nope1", d + "/good_link", d + "/loop_a", d + "/file", "/nope2"},
                            existing, absent);
    EXPECT_EQ((paths_t{d, d + "/good_link", d + "/file"}), existing);
    EXPECT_EQ((paths_t{d + "/dangling", "/nope1", d + "/loop_a", "/nope2"}), absent);

    existing.clear();
    absent.clear();
    pel::split_absent_paths({}, existing, absent);
    EXPECT_TRUE(existing.empty());
    EXPECT_TRUE(absent.empty());
}
