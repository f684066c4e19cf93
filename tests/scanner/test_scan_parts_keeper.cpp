// The parts of requests taken on any thread: a request made whole comes back
// to whoever added its last piece; one that hears nothing for the quiet is
// given up on, once, by the keeper's own watch, with what came of it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "scanner/scan_parts_keeper.h"

namespace {

using pel::scan_parts_t;
using paths_t = std::vector<std::string>;

pel::scan_part_t part(const std::string& id, unsigned number, unsigned count) {
    pel::scan_part_t p;
    p.request = id;
    p.number = number;
    p.count = count;
    return p;
}

TEST(ScanPartsKeeper, GivesUpOnAQuietRequestOnItsOwnThreadOnce) {
    std::mutex m;
    std::vector<paths_t> given;
    std::vector<std::thread::id> threads;
    pel::scan_parts_keeper_t keeper(std::chrono::milliseconds(200), [&](scan_parts_t::cut_short_t request) {
        std::lock_guard<std::mutex> lock(m);
        given.push_back(request.paths);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(scan_parts_t::added_t::waiting, keeper.add(part("r", 1, 2), 1, 1, {"/a", "/b"}).added);
    const scan_parts_t::outcome_t whole = keeper.add(part("s", 1, 1), 1, 1, {"/x"});
    EXPECT_EQ(scan_parts_t::added_t::complete, whole.added);
    EXPECT_EQ(paths_t{"/x"}, whole.paths);
    std::size_t all = 0;
    EXPECT_EQ(paths_t{"/a"}, keeper.first_waiting_paths(1, all));
    EXPECT_EQ(2u, all);
    ASSERT_TRUE(kavex_test::eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return !given.empty();
    }));
    EXPECT_EQ(0u, keeper.first_waiting_paths(1, all).size());
    // A later piece of it is a request of its own; nothing more is given up.
    EXPECT_EQ(scan_parts_t::added_t::alone, keeper.add(part("r", 2, 2), 1, 1, {"/c"}).added);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ((std::vector<paths_t>{{"/a", "/b"}}), given);
    ASSERT_EQ(1u, threads.size());
    EXPECT_NE(std::this_thread::get_id(), threads[0]);
}

} // namespace
