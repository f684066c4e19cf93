#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/entry_tree.h"
#include "kavexdc/parser/report_endings.h"
#include "parse_all.h"
#include "nested_tree_checks.h"

using namespace kavex::parser;

namespace {

entry_t make(unsigned long level, const std::string& path, entry_type type) {
    return entry_t(level, path, type, get_global_type(type), "");
}

} // namespace

TEST(EntryTree, Shapes) {
    struct tree_case {
        std::vector<std::string> lines;
        std::string shape;
        int root_group;
    };
    const tree_case cases[] = {
        // A clean inner archive goes when its sibling arrives.
        {{"/a.zip - archive", ">/a.zip/b.zip - archive", ">/a.zip/c.exe infected with X"}, "/a.zip[/a.zip/c.exe]", 3},
        // ...and at the end; the root stays although it is a clean archive.
        {{"/a.zip - archive", ">/a.zip/b.zip - archive"}, "/a.zip", 3},
        {{"/a.zip - archive"}, "/a.zip", 3},
        {{"/p packed by UPX"}, "/p", 4},
        {{"/x infected with V"}, "/x", 6},
        {{"/a - archive", ">/a/b packed by UPX"}, "/a", 3},
        // An inner archive with contents stays.
        {{"/a - archive", ">/a/b - archive", ">>/a/b/c infected with V"}, "/a[/a/b[/a/b/c]]", 3},
        // A shallower line climbs one level per level of difference.
        {{"/a - archive", ">/a/b - archive", ">>/a/b/c - archive", ">>>/a/b/c/d infected with V",
          ">/a/e infected with W"},
         "/a[/a/b[/a/b/c[/a/b/c/d]],/a/e]",
         3},
        {{"/a - archive", ">/a/b - archive", ">>/a/b/c infected with V", ">>/a/b/d - read error!", "/a - cured!"},
         "/a[/a/b[/a/b/c,/a/b/d],/a]",
         3},
        // Archives emptied while climbing go as well.
        {{"/a - archive", ">/a/b - archive", ">>/a/b/c - archive", ">/a/d infected with V"}, "/a[/a/d]", 3},
        // Removal at the end cascades up to the first archive with contents.
        {{"/a - archive", ">/a/x infected with V", ">/a/b - archive", ">>/a/b/c - archive"}, "/a[/a/x]", 3},
        // A line deeper by several levels is a child of the line before it.
        {{"/a - archive", ">>>/a/x infected with V"}, "/a[/a/x]", 3},
        // A line at the root's level is put under the root: nothing is above it.
        {{"/a infected with V", "/a - deleted!"}, "/a[/a]", 6},
    };
    for (const tree_case& c : cases) {
        const entry_tree_t tree(parse_all(c.lines));
        EXPECT_EQ(c.shape, tree_shape(tree)) << c.lines.front();
        EXPECT_EQ(c.root_group, tree.entry().global_type) << c.lines.front();
        EXPECT_EQ(nullptr, tree.parent());
        check_links(tree);
    }
}

TEST(EntryTree, SingleEntryAndEmptyList) {
    const entry_tree_t root(make(0, "/a", entry_archive));
    EXPECT_TRUE(root.children().empty());
    EXPECT_TRUE(root.is_clean_archive());
    // Only the list constructor marks an archive root.
    EXPECT_EQ(global_archive, root.entry().global_type);
    EXPECT_FALSE(entry_tree_t(make(0, "/a", entry_infected)).is_clean_archive());
    EXPECT_THROW(entry_tree_t(std::vector<entry_t>()), std::invalid_argument);
}

TEST(EntryTree, HugeLevelJumpsStopAtTheRoot) {
    const std::vector<entry_t> entries = {make(0, "/r", entry_archive), make(ULONG_MAX, "/x", entry_infected),
                                          make(0, "/y", entry_infected)};
    const entry_tree_t tree(entries);
    EXPECT_EQ("/r[/x,/y]", tree_shape(tree));
}

TEST(EntryTree, CopiesAreDeepAndRelinked) {
    std::unique_ptr<entry_tree_t> original(new entry_tree_t(
        parse_all({"/a - archive", ">/a/b - archive", ">>/a/b/c infected with V", ">/a/e infected with W"})));
    const entry_tree_t* inner = original->children()[0].get();

    entry_tree_t copy(*original);
    // A copy of an inner node keeps the parent link of the original.
    const entry_tree_t inner_copy(*inner);
    EXPECT_EQ(original.get(), inner_copy.parent());
    EXPECT_EQ(&inner_copy, inner_copy.children()[0]->parent());

    original.reset();
    EXPECT_EQ("/a[/a/b[/a/b/c],/a/e]", tree_shape(copy));
    EXPECT_EQ(4u, check_links(copy));
    EXPECT_EQ("/a/b", copy.children()[0]->children()[0]->parent()->entry().path);

    entry_tree_t moved(std::move(copy));
    EXPECT_EQ(4u, check_links(moved));
    EXPECT_EQ(&moved, moved.children()[1]->parent());

    entry_tree_t assigned(make(0, "/z", entry_infected));
    assigned = moved;
    EXPECT_EQ(4u, check_links(assigned));
    assigned = std::move(moved);
    EXPECT_EQ(4u, check_links(assigned));

    // Assigning a node of the tree to its own root replaces the tree by
    // that subtree.
    assigned = static_cast<const entry_tree_t&>(*assigned.children()[0]);
    EXPECT_EQ("/a/b[/a/b/c]", tree_shape(assigned));
    EXPECT_EQ(2u, check_links(assigned));
}

// Many lines, many siblings, deep nesting: parent links stay valid while
// children lists grow, and climbing works all the way.
TEST(EntryTree, DeepAndWideFromManyLines) {
    const int branches = 1000, depth = 40;
    std::vector<std::string> lines = {"/r.tar - archive"};
    for (int b = 0; b < branches; ++b) {
        std::string path = "/r.tar/b" + std::to_string(b);
        lines.push_back(">" + path + " - archive");
        for (int d = 2; d <= depth; ++d) {
            path += "/n.zip";
            lines.push_back(std::string(d, '>') + path + " - archive");
        }
        lines.push_back(std::string(depth + 1, '>') + path + "/v.exe infected with V");
        // A clean sibling archive at the top level, dropped by the next branch.
        lines.push_back(">/r.tar/clean" + std::to_string(b) + ".zip - archive");
    }
    const entry_tree_t tree(parse_all(lines));
    ASSERT_EQ(static_cast<std::size_t>(branches), tree.children().size());
    EXPECT_EQ(1u + branches * (depth + 1), check_links(tree));
    for (int b = 0; b < branches; ++b) {
        const entry_tree_t* n = tree.children()[b].get();
        EXPECT_EQ("/r.tar/b" + std::to_string(b), n->entry().path);
        int levels = 0;
        while (!n->children().empty()) {
            ASSERT_EQ(1u, n->children().size());
            n = n->children()[0].get();
            ++levels;
        }
        EXPECT_EQ(depth, levels);
        EXPECT_EQ(entry_infected, n->entry().type);
        // Climbing from the leaf reaches the root.
        int up = 0;
        while (n->parent()) {
            n = n->parent();
            ++up;
        }
        EXPECT_EQ(&tree, n);
        EXPECT_EQ(depth + 1, up);
    }
}

// Nesting as deep as the input allows is built, copied and destroyed
// without recursion.
TEST(EntryTree, VeryDeepChains) {
    const unsigned long depth = 200000;
    std::vector<entry_t> threats, archives;
    for (unsigned long i = 0; i <= depth; ++i) {
        threats.push_back(make(i, "/d", i == depth ? entry_infected : entry_archive));
        archives.push_back(make(i, "/d", entry_archive));
    }
    {
        const entry_tree_t tree(threats);
        EXPECT_EQ(depth + 1, check_links(tree));
        const entry_tree_t copy(tree);
        EXPECT_EQ(depth + 1, check_links(copy));
    }
    // Every archive is empty once its only child goes: the root is left.
    const entry_tree_t pruned(archives);
    EXPECT_TRUE(pruned.children().empty());
}
