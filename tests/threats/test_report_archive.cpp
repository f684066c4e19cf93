/*
 * Checks how fill_archive builds a tree under an archive_t root from a flat list of entries with
 * levels. tree_shape writes the tree as names with children in brackets, and check_links walks the
 * parent and child links and counts the nodes. Entries are named a, b, c in list order, so each
 * shape shows where every entry landed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nested_tree_checks.h"
#include "threats/report_archive.h"

using namespace report;

namespace {

std::vector<entry_t> levels(const std::vector<std::size_t>& ls) {
    std::vector<entry_t> out;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        entry_t e;
        e.level = ls[i];
        // Entry i is named 'a' + i, so the short lists read a, b, c.
        e.path = std::string(1, static_cast<char>('a' + i));
        out.push_back(e);
    }
    return out;
}

} // namespace

TEST(ReportArchive, NestingByLevel) {
    // The first entry is the root whatever its level. A level at or above the root's puts an entry
    // under the root ({2,1,3} gives a[b[c]]), and a jump of several levels puts it under the entry
    // before it ({0,3} gives a[b]).
    const std::pair<std::vector<std::size_t>, const char*> cases[] = {
        {{0}, "a"},
        {{0, 1, 1}, "a[b,c]"},
        {{0, 1, 2, 3, 1}, "a[b[c[d]],e]"},
        {{0, 1, 2, 2, 1, 2}, "a[b[c,d],e[f]]"},
        {{0, 3}, "a[b]"},
        // Beside or above the root: under it.
        {{0, 0}, "a[b]"},
        {{0, 1, 0, 1}, "a[b,c[d]]"},
        {{0, 1, 2, 0}, "a[b[c],d]"},
        {{0, SIZE_MAX, 0}, "a[b,c]"},
        {{2, 1, 3}, "a[b[c]]"},
    };
    for (const auto& c : cases) {
        archive_t root;
        fill_archive(root, levels(c.first));
        EXPECT_EQ(c.second, tree_shape(root)) << c.second;
        EXPECT_EQ(nullptr, root.parent());
        check_links(root);
    }
}

TEST(ReportArchive, FillReplacesAndEmptyKeeps) {
    archive_t root;
    fill_archive(root, levels({0, 1, 1}));
    // An empty list leaves the tree as it was; a non-empty one replaces it whole.
    fill_archive(root, {});
    EXPECT_EQ("a[b,c]", tree_shape(root));
    fill_archive(root, levels({0, 1}));
    EXPECT_EQ("a[b]", tree_shape(root));
}

TEST(ReportArchive, WideAndDeep) {
    std::vector<std::size_t> ls = {0};
    // 500 branches, each 30 deep, make 15001 entries, all counted by check_links.
    for (int b = 0; b < 500; ++b)
        for (std::size_t d = 1; d <= 30; ++d)
            ls.push_back(d);
    archive_t root;
    fill_archive(root, levels(ls));
    EXPECT_EQ(500u, root.children().size());
    EXPECT_EQ(ls.size(), check_links(root));

    std::vector<std::size_t> chain;
    for (std::size_t d = 0; d <= 200000; ++d)
        chain.push_back(d);
    archive_t deep;
    fill_archive(deep, levels(chain));
    // The copy of a chain 200000 levels deep must keep every node and link.
    const archive_t copy(deep);
    EXPECT_EQ(chain.size(), check_links(copy));
}
