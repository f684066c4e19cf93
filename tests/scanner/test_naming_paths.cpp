// How a journal record names the paths of a scan that did not run: every one
// of a short list, the first few of a long one and how many more, so that a
// pick of a hundred thousand files makes a line, not megabytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_refused.h"

namespace {

std::vector<std::string> numbered(size_t count) {
    std::vector<std::string> paths;
    for (size_t i = 1; i <= count; ++i)
        paths.push_back("/home/u/file " + std::to_string(i));
    return paths;
}

std::string first_ten() {
    std::string text;
    for (size_t i = 1; i <= 10; ++i)
        text += (i > 1 ? ", /home/u/file " : "/home/u/file ") + std::to_string(i);
    return text;
}

TEST(NamingPaths, ALongListNamesItsFirstPathsAndHowManyMore) {
    const struct {
        size_t count;
        std::string text;
    } cases[] = {
        {0, "Not scanned:"},
        {1, "Not scanned: /home/u/file 1"},
        {3, "Not scanned: /home/u/file 1, /home/u/file 2, /home/u/file 3"},
        {10, "Not scanned: " + first_ten()},
        {11, "Not scanned: " + first_ten() + " and 1 more"},
        {100000, "Not scanned: " + first_ten() + " and 99990 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.text, pel::naming_paths("Not scanned:", numbered(c.count)));
    }
}

} // namespace
