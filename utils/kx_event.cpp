/*
 * Implements KxMultiEvent on one mutex and two conditions: m_cond wakes waiters for Set, Broadcast
 * and destruction, and m_left lets the destructor wait for the waiters it released. A Set item
 * stays in m_pending until an accepting waiter takes it and clears its code. A Broadcast item
 * stays in m_broadcast, and each thread id that receives it goes into m_receivers so that thread
 * gets it once.
 */
#include "utils/kx_event.h"

#include <boost/thread/locks.hpp>

#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace base {

const boost::any kEventEmptyArg;
// Codes 0 and 1 are reserved: 0 means nothing is waiting, and 1 marks destruction.
const KxEventItem kEventNone(0u, boost::any(0));
const KxEventItem kEventStop(1u, boost::any(0));

KxMultiEvent::KxMultiEvent(const char* name) : KxMultiEvent(std::string(name)) {}

KxMultiEvent::KxMultiEvent(const std::string& name) : m_pending(kEventNone), m_name(name), m_broadcast(kEventNone)
{
    KX_IPC_DEBUG("the '" << m_name << "' event has been created");
}

KxMultiEvent::~KxMultiEvent()
{
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        // From now on every wait returns kEventStop, new ones at once.
        m_stop = true;
        if (m_waiters != 0) {
            KX_IPC_DEBUG("the '" << m_name << "' event was deleting (waiters=" << m_waiters << ")...");
            m_pending = kEventStop;
            m_cond.notify_all();
            while (m_waiters != 0)
                m_left.wait(lock);
        }
    }
    KX_IPC_DEBUG("the '" << m_name << "' event has been deleted");
}

void KxMultiEvent::Set(const KxEventItem& item)
{
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        // A new Set replaces an item that no waiter has taken yet.
        m_pending = item;
        m_cond.notify_one();
    }
    KX_IPC_DEBUG("the '" << m_name << "' event has been set with value = 0x" << std::hex << item.first);
}

void KxMultiEvent::Broadcast(const KxEventItem& item)
{
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        m_broadcast = item;
        // Emptying the receivers lets every thread get the new item, including those that took the
        // previous one.
        m_receivers.clear();
        m_cond.notify_all();
    }
    KX_IPC_DEBUG("the '" << m_name << "' event has been broadcasted with value = 0x" << std::hex << item.first);
}

KxEventItem KxMultiEvent::TimedWait(const std::set<unsigned int>& codes, const KxDeadline& deadline)
{
    return doTimedWait(&codes, deadline);
}

KxEventItem KxMultiEvent::TimedWait(const KxDeadline& deadline) { return doTimedWait(nullptr, deadline); }

int32_t KxMultiEvent::Waiters() const
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    return m_waiters;
}

KxEventItem KxMultiEvent::doTimedWait(const std::set<unsigned int>* codes, const KxDeadline& deadline)
{
    // start is used only to report how long a timed-out wait lasted.
    const KxTime start;
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (m_stop)
        return kEventStop;
    const boost::thread::id me = boost::this_thread::get_id();
    bool timed_out = false;
    bool single = false;
    bool broadcast = false;
    for (;;) {
        // Both conditions are checked again after every wake-up, so a spurious wake-up only loops.
        // When both a Set item and a broadcast match, the broadcast is taken first.
        single = m_pending.first != 0 && (!codes || codes->count(m_pending.first));
        broadcast = m_broadcast.first != 0 && (!codes || codes->count(m_broadcast.first)) &&
                    m_receivers.find(me) == m_receivers.end();
        if (timed_out || single || broadcast || m_stop)
            break;
        ++m_waiters;
        if (deadline.IsInfinite()) {
            m_cond.wait(lock);
        } else if (!m_cond.timed_wait(lock, deadline.AsXTime())) {
            timed_out = true;
        }
        --m_waiters;
        // The last waiter released by the destructor lets it go on; the
        // notification is made under the lock, so the destructor cannot
        // free the condition before this thread is done with it.
        if (m_stop && m_waiters == 0)
            m_left.notify_one();
    }
    if (m_stop)
        return kEventStop;
    if (timed_out) {
        lock.unlock();
        KX_IPC_DEBUG("the '" << m_name << "' event has been timed out (wait for = " << (deadline - start).AsString()
                             << ")");
        throw KxTimedOut("the '" + m_name + "' event", deadline);
    }
    KxEventItem out;
    if (broadcast) {
        m_receivers.insert(me);
        out = m_broadcast;
    } else {
        out = m_pending;
        // Only the code is cleared, which is enough to mark the item as taken for every later
        // wait.
        m_pending.first = 0;
    }
    lock.unlock();
    KX_IPC_DEBUG("the " << (broadcast ? "broadcast" : "") << "'" << m_name << "' event has been received with value=0x"
                        << std::hex << out.first);
    return out;
}

} // namespace base
} // namespace kavex
