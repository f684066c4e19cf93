/*
 * Locks and unlocks the pthread mutex while keeping a flag of whether the calling thread holds it,
 * so relocking throws rather than deadlocks.
 */
#include "base/mutex_wrapper.h"

#include "base/mutex_trylock_except.h"

namespace pel {

int mutex_wrapper_t::lock() {
    if (held_.get())
        throw mutex_trylock_except_t();
    const int rc = pthread_mutex_lock(mutex_);
    held_.set(rc == 0);
    return rc;
}

int mutex_wrapper_t::unlock() {
    const int rc = pthread_mutex_unlock(mutex_);
    held_.set(rc != 0);
    return rc;
}

} // namespace pel
