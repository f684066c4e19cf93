#pragma once
// A fixed number of threads running one job queue. Jobs run in the
// background in posting order (one at a time with a single thread).
// Destruction drops the jobs still queued, waits for those already running
// and joins the threads.
#include <cstddef>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class thread_pool_t {
public:
    explicit thread_pool_t(std::size_t n);
    thread_pool_t(const thread_pool_t&) = delete;
    thread_pool_t& operator=(const thread_pool_t&) = delete;
    ~thread_pool_t();

    // Returns at once; may be called from any thread. The job must catch its
    // own exceptions: one that escapes ends the program.
    template <typename F>
    void push(F job) {
        post(boost::function<void()>(job));
    }

private:
    void post(const boost::function<void()>& job);

    // The I/O service stays out of this header, which many sources include.
    class impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
