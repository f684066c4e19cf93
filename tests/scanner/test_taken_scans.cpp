// The scan requests on their way to the GTK thread: one job takes all that
// wait, in order, however many came; what waits there and in the scanner's
// queue is bounded, and a request beyond the bound is refused, its paths
// counted and the first of them named, while what the journal is to say
// with it still goes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scanner/taken_scans.h"

namespace {

using pel::taken_scans_t;
using paths_t = std::vector<std::string>;

std::vector<paths_t> paths_of(const taken_scans_t::taken_t& taken) {
    std::vector<paths_t> out;
    for (const auto& r : taken.requests)
        out.push_back(*r.paths);
    return out;
}

TEST(TakenScans, OneJobTakesAllThatWaitInOrder) {
    taken_scans_t scans({100, 1000}, [] { return std::make_pair<std::size_t, std::size_t>(0, 0); });
    EXPECT_TRUE(scans.add({"/a"}));
    EXPECT_FALSE(scans.add({"/b", "/c"}));
    EXPECT_FALSE(scans.add({"/d"}, "said"));
    std::size_t all = 0;
    EXPECT_EQ((paths_t{"/a", "/b"}), scans.first_waiting_paths(2, all));
    EXPECT_EQ(4u, all);
    const taken_scans_t::taken_t taken = scans.take();
    EXPECT_EQ((std::vector<paths_t>{{"/a"}, {"/b", "/c"}, {"/d"}}), paths_of(taken));
    EXPECT_EQ("said", taken.requests[2].said);
    EXPECT_EQ(0u, taken.refused);
    // Taken, the next one asks for a job again.
    EXPECT_TRUE(scans.add({"/e"}));
    EXPECT_EQ(std::vector<paths_t>{{"/e"}}, paths_of(scans.take()));
}

TEST(TakenScans, ARequestBeyondTheBoundIsRefused) {
    std::pair<std::size_t, std::size_t> beyond(0, 0);
    const auto waiting = [&] { return beyond; };
    const struct {
        const char* what;
        std::pair<std::size_t, std::size_t> beyond;
        paths_t first;
        paths_t second;
        std::string said;
        std::vector<paths_t> kept;
        std::size_t refused;
        paths_t named;
    } cases[] = {
        {"within the bound", {0, 0}, {"/a", "/b"}, {"/c"}, "", {{"/a", "/b"}, {"/c"}}, 0, {}},
        {"past the paths", {0, 0}, {"/a", "/b", "/c"}, {"/d", "/e"}, "", {{"/a", "/b", "/c"}}, 2, {"/d", "/e"}},
        {"past the bytes",
         {0, 0},
         {"/" + std::string(90, 'a')},
         {"/bbbbb", "/ccccc"},
         "",
         {{"/" + std::string(90, 'a')}},
         2,
         {"/bbbbb", "/ccccc"}},
        {"past the paths with those the scanner's queue holds", {3, 0}, {"/a"}, {"/b"}, "", {{"/a"}}, 1, {"/b"}},
        {"refused, what the journal is to say goes all the same",
         {0, 0},
         {"/a", "/b", "/c", "/d"},
         {"/e"},
         "said",
         {{"/a", "/b", "/c", "/d"}, {}},
         1,
         {"/e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        beyond = c.beyond;
        taken_scans_t scans({4, 100}, waiting);
        scans.add(c.first);
        scans.add(c.second, c.said);
        const taken_scans_t::taken_t taken = scans.take();
        EXPECT_EQ(c.kept, paths_of(taken));
        EXPECT_EQ(c.refused, taken.refused);
        EXPECT_EQ(c.named, taken.refused_first);
        if (!c.said.empty()) {
            EXPECT_EQ(c.said, taken.requests.back().said);
        }
    }
}

} // namespace
