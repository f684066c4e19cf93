#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/coalesced_refresh.h"
#include "base/pel_io.h"
#include "main_loop_runner.h"

using kavex_test::run_pending;
using kavex_test::run_until;

namespace {

const int posters = 4;

// What the workers report: how many updates, and each worker's last one.
struct tally_t {
    long count = 0;
    std::array<int, posters> last{{-1, -1, -1, -1}};
};

// Counts the updates the workers have made, so that a refresh can stand in
// for a redraw that takes a while: it returns only once `step` more updates
// were made (or the workers are done). Each refresh then covers at least
// `step` updates whatever the machine's load, which bounds the number of
// refreshes without a clock.
class progress_gate_t {
public:
    void made_one() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (++made_ % 1000 == 0)
            changed_.notify_all();
    }
    void finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    // True unless the generous failure bound ran out.
    bool wait_for_more(long step) {
        std::unique_lock<std::mutex> lock(mutex_);
        const long target = seen_ + step;
        const bool ok = changed_.wait_for(lock, std::chrono::minutes(2), [&] { return done_ || made_ >= target; });
        seen_ = made_;
        return ok;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long made_ = 0;
    long seen_ = 0;
    bool done_ = false;
};

} // namespace

TEST(CoalescedRefresh, StormFromFourThreadsLosesNothingInFewRefreshes) {
    pel::pel_io_t io;
    const int per_poster = 100000;
    const long step = 1000;
    progress_gate_t gate;
    long total = 0;
    int refreshes = 0;
    bool gate_ok = true;
    std::array<int, posters> seen_last{{-1, -1, -1, -1}};
    bool went_back = false;
    std::atomic<size_t> most_queued{0};

    pel::coalesced_refresh_t<tally_t> view(io, [&](tally_t& t) {
        ++refreshes;
        total += t.count;
        for (int p = 0; p < posters; ++p) {
            if (t.last[p] < 0)
                continue;
            went_back = went_back || t.last[p] <= seen_last[p];
            seen_last[p] = t.last[p];
        }
        gate_ok = gate.wait_for_more(step) && gate_ok;
    });

    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p)
        threads.emplace_back([&, p, poster = view.poster()] {
            for (int i = 0; i < per_poster; ++i) {
                poster.update([&](tally_t& t) {
                    ++t.count;
                    t.last[p] = i;
                });
                gate.made_one();
                size_t queued = io.queued();
                size_t most = most_queued;
                while (queued > most && !most_queued.compare_exchange_weak(most, queued)) {
                }
            }
        });
    std::atomic<int> running{posters};
    std::thread finisher([&] {
        for (auto& t : threads)
            t.join();
        gate.finished();
        running = 0;
    });
    ASSERT_TRUE(run_until([&] { return running == 0 && total == long(posters) * per_poster; }));
    finisher.join();

    EXPECT_TRUE(gate_ok);
    EXPECT_EQ(long(posters) * per_poster, total);
    for (int p = 0; p < posters; ++p)
        EXPECT_EQ(per_poster - 1, seen_last[p]) << "worker " << p;
    EXPECT_FALSE(went_back);
    // The owner never has more than one refresh waiting in the queue.
    EXPECT_LE(most_queued.load(), 1u);
    // Every refresh but the last two waited for `step` new updates.
    EXPECT_LE(refreshes, posters * per_poster / step + 2);
}

TEST(CoalescedRefresh, OneWaitingRefreshPerOwnerWithEverythingSinceTheLast) {
    pel::pel_io_t io;
    std::vector<long> first_seen, second_seen;
    typedef pel::coalesced_refresh_t<long> counter_t;
    counter_t first(io, [&](long& n) { first_seen.push_back(n); });
    counter_t second(io, [&](long& n) { second_seen.push_back(n); });
    for (int i = 0; i < 1000; ++i) {
        first.update([](long& n) { ++n; });
        second.update([](long& n) { n += 2; });
    }
    EXPECT_EQ(2u, io.queued());
    ASSERT_TRUE(run_until([&] { return !first_seen.empty() && !second_seen.empty(); }));
    EXPECT_EQ(std::vector<long>{1000}, first_seen);
    EXPECT_EQ(std::vector<long>{2000}, second_seen);

    // The state starts afresh after each refresh.
    first.update([](long& n) { ++n; });
    ASSERT_TRUE(run_until([&] { return first_seen.size() == 2; }));
    EXPECT_EQ((std::vector<long>{1000, 1}), first_seen);
    EXPECT_EQ(0u, io.queued());
}

TEST(CoalescedRefresh, NothingRunsOnceTheOwnerIsGone) {
    pel::pel_io_t io;
    int refreshes = 0;
    auto held_by_refresh = std::make_shared<int>(0);
    std::unique_ptr<pel::coalesced_refresh_t<long>> view(
        new pel::coalesced_refresh_t<long>(io, [&refreshes, held_by_refresh](long&) { ++refreshes; }));
    pel::coalesced_refresh_t<long>::poster_t poster = view->poster();

    EXPECT_TRUE(poster.update([](long& n) { ++n; }));
    EXPECT_EQ(1u, io.queued());
    view.reset();
    // What the refresh held is let go with the owner, though the poster and
    // the queued job live on.
    EXPECT_EQ(1, held_by_refresh.use_count());
    EXPECT_FALSE(poster.update([](long& n) { ++n; }));
    std::thread([&] { EXPECT_FALSE(poster.update([](long& n) { ++n; })); }).join();

    // A marker job posted after all of them: once it ran, so did they.
    bool marker_ran = false;
    io.post([&] { marker_ran = true; }, 0);
    ASSERT_TRUE(run_until([&] { return marker_ran; }));
    run_pending();
    EXPECT_EQ(0, refreshes);
    EXPECT_EQ(0u, io.queued());
}

TEST(CoalescedRefresh, UpdateFromInsideTheRefreshComesWithTheNextOne) {
    pel::pel_io_t io;
    std::vector<long> seen;
    std::unique_ptr<pel::coalesced_refresh_t<long>> view;
    view.reset(new pel::coalesced_refresh_t<long>(io, [&](long& n) {
        seen.push_back(n);
        if (seen.size() == 1)
            view->update([](long& m) { m = 7; });
    }));
    view->update([](long& n) { n = 3; });
    ASSERT_TRUE(run_until([&] { return seen.size() == 2; }));
    EXPECT_EQ((std::vector<long>{3, 7}), seen);
}

TEST(CoalescedRefresh, OwnerMayEndItselfInItsRefresh) {
    pel::pel_io_t io;
    int refreshes = 0;
    std::unique_ptr<pel::coalesced_refresh_t<long>> view;
    view.reset(new pel::coalesced_refresh_t<long>(io, [&](long&) {
        ++refreshes;
        view.reset();
    }));
    pel::coalesced_refresh_t<long>::poster_t poster = view->poster();
    poster.update([](long& n) { ++n; });
    ASSERT_TRUE(run_until([&] { return refreshes == 1; }));
    EXPECT_FALSE(view);
    EXPECT_FALSE(poster.update([](long& n) { ++n; }));
}
