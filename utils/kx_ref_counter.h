#ifndef KAVEX_UTILS_KX_REF_COUNTER_H
#define KAVEX_UTILS_KX_REF_COUNTER_H

#include <cstdint>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "utils/kx_time.h"

namespace kavex {
namespace base {

// Counts operations in flight, so that whoever ends them (a session closing,
// a pool counting the connections it handed out) can wait for the count to
// fall. A stopped counter refuses new operations.
class KxRefCounter {
public:
    KxRefCounter() = default;
    KxRefCounter(const KxRefCounter&) = delete;
    KxRefCounter& operator=(const KxRefCounter&) = delete;

    // Counts one more; with a limit, waits while the count has reached it.
    // Throws KxThreadCanceled ("RefCounter") when the counter is stopped.
    void AddRef(uint32_t limit);
    void Release();
    void Wait(uint32_t value, bool stop);
    bool TimedWait(const KxDeadline& deadline, uint32_t value, bool stop);
    void Reset();
    uint32_t Value() const;

private:
    boost::condition_variable_any m_cond;
    mutable boost::mutex m_mutex;
    uint32_t m_count = 0;
    bool m_stop = false;
};

} // namespace base
} // namespace kavex

#endif
