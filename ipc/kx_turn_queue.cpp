#include "ipc/kx_turn_queue.h"

#include <algorithm>

namespace kavex {
namespace ipc {

using kavex::base::KxDeadline;
using kavex::base::KxTimeout;

void KxTurnQueue::Join(Turn& turn)
{
    turn.m_woken = false;
    m_turns.push_back(&turn);
}

void KxTurnQueue::Leave(Turn& turn, bool served)
{
    if (served)
        ++m_served;
    const bool was_first = IsFirst(turn);
    m_turns.erase(std::find(m_turns.begin(), m_turns.end(), &turn));
    if (was_first && !m_turns.empty()) {
        Turn* next = m_turns.front();
        next->m_woken = true;
        next->m_cond.notify_one();
    }
    // Notified under the lock: Close cannot return, and its caller free
    // the queue, before this thread is done with it.
    if (m_closed && m_turns.empty())
        m_emptied.notify_all();
}

KxTurnQueue::wake_t KxTurnQueue::Wait(Turn& turn, boost::unique_lock<boost::mutex>& lock, const KxDeadline& deadline,
                                      const KxTimeout& silence)
{
    for (;;) {
        if (m_closed)
            return wake_t::closed;
        if (IsFirst(turn))
            return wake_t::first;
        if (turn.m_woken) {
            turn.m_woken = false;
            return wake_t::checkup;
        }
        const uint64_t served = m_served;
        KxDeadline until(silence);
        if (!deadline.IsInfinite() && deadline < until)
            until = deadline;
        if (!turn.m_cond.timed_wait(lock, until.AsXTime())) {
            if (m_closed || IsFirst(turn) || turn.m_woken)
                continue;
            const bool deadline_passed = !deadline.IsInfinite() && deadline <= kavex::base::KxTime();
            if (deadline_passed || (deadline.IsInfinite() && served == m_served))
                return wake_t::timed_out;
        }
    }
}

void KxTurnQueue::WakeAll()
{
    for (Turn* turn : m_turns) {
        if (turn == m_turns.front())
            continue;
        turn->m_woken = true;
        turn->m_cond.notify_one();
    }
}

void KxTurnQueue::Close(boost::unique_lock<boost::mutex>& lock)
{
    m_closed = true;
    for (Turn* turn : m_turns)
        turn->m_cond.notify_one();
    while (!m_turns.empty())
        m_emptied.wait(lock);
}

} // namespace ipc
} // namespace kavex
