#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/bind/bind.hpp>

#include "base/thread_pool.h"

namespace {

// Records job events and lets the test wait for a number of them.
class journal_t {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    std::vector<std::string> wait_for(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return events_.size() >= n; });
        return events_;
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The shapes the scanner front end posts: bound member calls.
struct worker_t {
    journal_t* journal;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    void cure(const std::string& path) { run("cure " + path); }
    void cure_with(const std::string& path, bool automatic) { run("cure " + path + (automatic ? " auto" : " manual")); }
    void run(const std::string& what) {
        if (++running > 1)
            overlapped = true;
        journal->add("start " + what);
        std::this_thread::yield();
        journal->add("end " + what);
        --running;
    }
};

TEST(ThreadPool, OneThreadRunsJobsInPostingOrderOneAtATime) {
    journal_t journal;
    worker_t worker{&journal};
    pel::thread_pool_t pool(1);
    pool.push(boost::bind(&worker_t::cure, &worker, std::string("/a")));
    pool.push(boost::bind(&worker_t::cure_with, &worker, std::string("/b"), true));
    pool.push(boost::bind(&worker_t::cure, &worker, std::string("/c")));
    const std::vector<std::string> expected = {"start cure /a",    "end cure /a",   "start cure /b auto",
                                               "end cure /b auto", "start cure /c", "end cure /c"};
    EXPECT_EQ(expected, journal.wait_for(6));
    EXPECT_FALSE(worker.overlapped);
}

TEST(ThreadPool, SeveralThreadsRunJobsInParallel) {
    // Two jobs that each wait for the other can only finish on two threads.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    journal_t journal;
    auto meet = [&](const std::string& name) {
        std::unique_lock<std::mutex> lock(m);
        ++arrived;
        cv.notify_all();
        cv.wait(lock, [&] { return arrived == 2; });
        journal.add(name);
    };
    pel::thread_pool_t pool(2);
    pool.push([&] { meet("first"); });
    pool.push([&] { meet("second"); });
    EXPECT_EQ(2u, journal.wait_for(2).size());
}

TEST(ThreadPool, DestructionWaitsForRunningJobAndDropsQueuedOnes) {
    journal_t journal;
    std::atomic<bool> closing{false};
    auto pool = std::make_unique<pel::thread_pool_t>(1);
    pool->push([&] {
        journal.add("running");
        // Finishes only once the pool is being destroyed.
        while (!closing)
            std::this_thread::yield();
        journal.add("finished");
    });
    pool->push([&] { journal.add("queued job ran"); });
    journal.wait_for(1);
    closing = true;
    pool.reset();
    EXPECT_EQ(std::vector<std::string>({"running", "finished"}), journal.events());
}

TEST(ThreadPool, IdlePoolDestroysAtOnce) {
    for (size_t n : {0u, 1u, 4u}) {
        // A destruction that hangs must fail this test, not wait for ctest's
        // limit: it runs on a thread of its own, left behind if it never ends.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> destroyed = done->get_future();
        std::thread([n, done] {
            { pel::thread_pool_t pool(n); }
            done->set_value();
        }).detach();
        ASSERT_EQ(std::future_status::ready, destroyed.wait_for(std::chrono::seconds(60)))
            << "an idle pool of " << n << " threads was still being destroyed after 60 s";
    }
}

} // namespace
