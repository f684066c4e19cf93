/*
 * Checks pel::mutex_wrapper_t over a plain pthread mutex. A second lock by the thread already
 * holding it throws mutex_trylock_except_t instead of blocking, and is_locked reports only the
 * calling thread's hold. mutex_block_t takes the lock for its scope and releases it at the end.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include "base/mutex_block.h"
#include "base/mutex_trylock_except.h"
#include "base/mutex_wrapper.h"

TEST(MutexWrapper, SecondLockOnTheSameThreadThrowsInsteadOfDeadlocking) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pel::mutex_wrapper_t w(m);
    ASSERT_EQ(0, w.lock());
    try {
        w.lock();
        FAIL() << "no exception";
    } catch (const pel::mutex_trylock_except_t& e) {
        EXPECT_STREQ("trylock exception", e.what());
    }
    EXPECT_TRUE(w.is_locked());
    EXPECT_EQ(0, w.unlock());
    EXPECT_FALSE(w.is_locked());
    EXPECT_EQ(0, w.lock()); // usable again after the refused second lock
    EXPECT_EQ(0, w.unlock());
}

TEST(MutexWrapper, HeldFlagIsPerThread) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pel::mutex_wrapper_t w(m);
    EXPECT_FALSE(w.is_locked());
    pel::mutex_block_t block(w, "test", __FILE__, __LINE__);
    EXPECT_TRUE(w.is_locked());
    bool seen_elsewhere = true;
    // The other thread sees false while this thread holds the lock.
    std::thread([&] { seen_elsewhere = w.is_locked(); }).join();
    EXPECT_FALSE(seen_elsewhere);
}

TEST(MutexBlock, ReleasesAtScopeEnd) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pel::mutex_wrapper_t w(m);
    {
        pel::mutex_block_t block(w, "test", __FILE__, __LINE__);
        EXPECT_TRUE(w.is_locked());
        // The refused second block leaves the outer hold in place.
        EXPECT_THROW(pel::mutex_block_t(w, "again", __FILE__, __LINE__), pel::mutex_trylock_except_t);
        EXPECT_TRUE(w.is_locked());
    }
    EXPECT_FALSE(w.is_locked());
    // trylock on the raw mutex succeeding shows the pthread mutex itself was released, not only
    // the wrapper's flag.
    EXPECT_EQ(0, pthread_mutex_trylock(&m));
    pthread_mutex_unlock(&m);
}
