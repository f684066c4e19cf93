#pragma once
// A child forked while another thread of the test holds a lock (the
// allocator's, stdio's) finds it held for good: until it execs, it may only
// call async-signal-safe functions. A test whose child runs test code forks
// once its process is down to the calling thread; the wait threads that the
// program's child runners leave behind end by themselves soon after their
// child, so the wait is short. The deadline only bounds a failure: a thread
// the test itself keeps running outlives it, and the wait throws.
#include <dirent.h>

#include <stdexcept>

#include "eventually.h"

namespace kavex_test {

inline int thread_count() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        throw std::runtime_error("cannot list /proc/self/task");
    int n = 0;
    while (const dirent* e = ::readdir(tasks))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(tasks);
    return n;
}

// Throws when other threads outlive the deadline.
inline void wait_until_single_threaded() {
    if (!eventually([] { return thread_count() <= 1; }))
        throw std::runtime_error("the test still runs other threads: a forked child could hang on their locks");
}

} // namespace kavex_test
