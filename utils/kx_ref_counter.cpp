/*
 * One mutex guards the count and stop flag, and one condition variable is shared by all waiters.
 * Every change is followed by notify_all, and every wait re-checks its condition, so callers
 * blocked at a limit and callers waiting for a value each test their own state.
 */
#include "utils/kx_ref_counter.h"

#include <boost/thread/locks.hpp>

#include "utils/kx_exception.h"

namespace kavex {
namespace base {

void KxRefCounter::AddRef(uint32_t limit)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (m_stop)
        throw KxThreadCanceled("RefCounter");
    // Zero means no limit; the stop flag is re-read after each wake-up, so Wait or TimedWait with
    // stop true turns blocked callers into KxThreadCanceled.
    if (limit != 0) {
        while (m_count >= limit) {
            m_cond.wait(lock);
            if (m_stop)
                throw KxThreadCanceled("RefCounter");
        }
    }
    ++m_count;
}

void KxRefCounter::Release()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (m_count > 0)
        --m_count;
    m_cond.notify_all();
}

void KxRefCounter::Wait(uint32_t value, bool stop)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_stop = stop;
    // Waiters in AddRef must see the new stop flag.
    m_cond.notify_all();
    while (m_count != value)
        m_cond.wait(lock);
}

bool KxRefCounter::TimedWait(const KxDeadline& deadline, uint32_t value, bool stop)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_stop = stop;
    m_cond.notify_all();
    for (;;) {
        if (m_count == value)
            return true;
        if (deadline.IsInfinite()) {
            m_cond.wait(lock);
        } else if (!m_cond.timed_wait(lock, deadline.AsXTime())) {
            // After the deadline the count is tested once more under the lock.
            return m_count == value;
        }
    }
}

void KxRefCounter::Reset()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_count = 0;
    m_stop = false;
}

uint32_t KxRefCounter::Value() const
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    return m_count;
}

} // namespace base
} // namespace kavex
