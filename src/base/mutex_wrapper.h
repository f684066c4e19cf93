#pragma once
// A pthread mutex that knows whether the calling thread holds it.
#include <pthread.h>

#include "base/thread_key.h"

namespace pel {

class mutex_wrapper_t {
public:
    // The mutex is not owned: it must outlive the wrapper.
    explicit mutex_wrapper_t(pthread_mutex_t& mutex) : mutex_(&mutex) {}

    mutex_wrapper_t(const mutex_wrapper_t&) = delete;
    mutex_wrapper_t& operator=(const mutex_wrapper_t&) = delete;

    // Throws mutex_trylock_except_t when this thread already holds the mutex;
    // otherwise returns the pthread result.
    int lock();
    int unlock();
    bool is_locked() const { return held_.get(); }

private:
    pthread_mutex_t* mutex_;
    thread_key_t<bool, false> held_;
};

} // namespace pel
