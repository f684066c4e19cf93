#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "threats/report_archive.h"

using namespace report;

namespace {

std::vector<entry_t> levels(const std::vector<std::size_t>& ls) {
    std::vector<entry_t> out;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        entry_t e;
        e.level = ls[i];
        e.path = std::string(1, static_cast<char>('a' + i));
        out.push_back(e);
    }
    return out;
}

std::string shape(const archive_t& node) {
    std::string s = node.entry().path;
    if (!node.children().empty()) {
        s += "[";
        for (std::size_t i = 0; i < node.children().size(); ++i)
            s += (i ? "," : "") + shape(*node.children()[i]);
        s += "]";
    }
    return s;
}

std::size_t check_links(const archive_t& root) {
    std::size_t count = 0;
    std::vector<const archive_t*> todo{&root};
    while (!todo.empty()) {
        const archive_t* n = todo.back();
        todo.pop_back();
        ++count;
        for (const auto& c : n->children()) {
            if (c->parent() != n) {
                ADD_FAILURE() << "broken parent link at " << c->entry().path;
                return count;
            }
            todo.push_back(c.get());
        }
    }
    return count;
}

} // namespace

TEST(ReportArchive, NestingByLevel) {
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
        EXPECT_EQ(c.second, shape(root)) << c.second;
        EXPECT_EQ(nullptr, root.parent());
        check_links(root);
    }
}

TEST(ReportArchive, FillReplacesAndEmptyKeeps) {
    archive_t root;
    fill_archive(root, levels({0, 1, 1}));
    fill_archive(root, {});
    EXPECT_EQ("a[b,c]", shape(root));
    fill_archive(root, levels({0, 1}));
    EXPECT_EQ("a[b]", shape(root));
}

TEST(ReportArchive, WideAndDeep) {
    std::vector<std::size_t> ls = {0};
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
    const archive_t copy(deep);
    EXPECT_EQ(chain.size(), check_links(copy));
}
