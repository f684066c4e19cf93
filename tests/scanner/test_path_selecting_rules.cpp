/*
 * Checks the path selection rules that the scan-target tree and the modes share. Paths a mode
 * excludes win over ticked paths and outlive clear, and remote and local selections never see each
 * other. Added paths are normalised and folded into their parents, and copying or resetting keeps
 * or drops state as shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/path_selecting_rules.h"

typedef std::vector<std::string> paths_t;

TEST(PathSelectingRules, ExcludedInModeWinsOverTheSelection) {
    pel::path_selecting_rules_t rules;
    rules.add_paths({"/home"});
    rules.add_excluded_in_mode({"/home/user/tmp"});
    EXPECT_FALSE(rules.already_contain("/home/user/tmp", false));
    EXPECT_FALSE(rules.already_contain("/home/user/tmp/a", false));
    EXPECT_TRUE(rules.already_contain("/home/user/b", false));
    // An exclusion covers the path and everything below it, but not a sibling that only shares its
    // prefix, so /home/user/tmpx stays selected.
    EXPECT_TRUE(rules.already_contain("/home/user/tmpx", false));
    // The exclusions survive a rebuild from the tree's ticks.
    rules.clear();
    EXPECT_TRUE(rules.get_store().empty());
    // The second argument picks the remote (true) or the local (false) selection.
    rules.add_path("/home/user", false);
    EXPECT_FALSE(rules.already_contain("/home/user/tmp/a", false));
    EXPECT_TRUE(rules.already_contain("/home/user/b", false));
}

TEST(PathSelectingRules, RemoteAndLocalSelectionsAreApart) {
    pel::path_selecting_rules_t rules;
    rules.add_path("/net/home", true);
    rules.add_path("/srv", false);
    EXPECT_TRUE(rules.already_contain("/net/home/a", true));
    EXPECT_FALSE(rules.already_contain("/net/home/a", false));
    EXPECT_FALSE(rules.already_contain("/srv/x", true));
    EXPECT_TRUE(rules.already_contain("/srv/x", false));
    EXPECT_EQ(paths_t{"/srv"}, rules.get_store());
    EXPECT_EQ(paths_t{"/net/home"}, rules.get_remote_store());
}

TEST(PathSelectingRules, ParentsAndNormalisation) {
    pel::path_selecting_rules_t rules;
    rules.add_paths({"/usr/lib", "/usr/", "/usr/lib", "", "/opt/a"});
    // Duplicates, the trailing slash and the empty path are dropped, and /usr/lib folds into /usr,
    // which takes its place ahead of /opt/a.
    EXPECT_EQ((paths_t{"/usr", "/opt/a"}), rules.get_store());
    EXPECT_TRUE(rules.is_parent_path("/", false));
    EXPECT_TRUE(rules.is_parent_path("/opt", false));
    EXPECT_FALSE(rules.is_parent_path("/usr", false));
    // is_parent_path holds for a proper ancestor of a selected path, not for the selected path
    // itself, and not when asked about the other selection.
    EXPECT_FALSE(rules.is_parent_path("/opt", true));
    // The mode's exclusions do not hide that something lies below.
    rules.add_excluded_in_mode({"/opt"});
    EXPECT_TRUE(rules.is_parent_path("/opt", false));

    rules.remove_path("/usr");
    EXPECT_EQ(paths_t{"/opt/a"}, rules.get_store());
}

TEST(PathSelectingRules, CopiesAndResetKeepWhatTheyShould) {
    pel::path_selecting_rules_t rules;
    rules.add_paths({"/a"});
    rules.add_remote_paths({"/net"});
    rules.add_excluded_in_mode({"/a/x"});
    pel::path_selecting_rules_t copy;
    // Assignment carries over the mode's exclusions and the remote selection along with the local
    // paths.
    copy = rules;
    EXPECT_FALSE(copy.already_contain("/a/x/y", false));
    EXPECT_TRUE(copy.already_contain("/net/z", true));

    pel::path_selecting_rules_t::selector_t other;
    other.add_path("/b");
    // reset_with_selected replaces the selection with the selector's paths and drops the remote
    // /net; the source rules keep /a.
    copy.reset_with_selected(other);
    EXPECT_EQ(paths_t{"/b"}, copy.get_store());
    EXPECT_TRUE(copy.get_remote_store().empty());
    EXPECT_EQ(paths_t{"/b"}, copy.get_selected().get_store());
    EXPECT_EQ(paths_t{"/a"}, rules.get_store());
}
