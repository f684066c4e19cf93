/*
 * Keeps waiting threads in arrival order under the pool's lock. Threads that take an idle
 * connection directly ask MayPass and then call Passed. Waiters Join, Wait and Leave. Each giver
 * calls Return, which decides whether the connection is kept, handed over or pooled. Close blocks
 * until every turn has left.
 */
#include "ipc/kx_turn_queue.h"

#include <algorithm>

namespace kavex {
namespace ipc {

using kavex::base::KxDeadline;
using kavex::base::KxTimeout;

namespace {

// Round trips in a row a thread may keep a connection while another thread
// watches for it.
const int kKeepLimit = 2;

} // namespace

bool KxTurnQueue::MayPass(uint64_t announced, unsigned long self) const
{
    // Example: the first looked after seeing 5 connections join the idle ones. Connection 6 waits
    // for the first, since 5+1 < 6 fails. Connection 7 may pass, because the first has not looked
    // since before 6.
    return m_turns.empty() || (m_keeping && m_keeper == self) ||
           (!m_first_watching && (!m_first_looked || m_first_seen + 1 < announced));
}

void KxTurnQueue::Passed(unsigned long self)
{
    // A new taker starts its own run of kept round trips.
    if (m_keeper != self) {
        m_keeper = self;
        m_kept = 0;
    }
    m_keeping = false;
}

void KxTurnQueue::Join(Turn& turn, unsigned long self)
{
    turn.m_self = self;
    turn.m_woken = false;
    turn.m_handed.store(false, std::memory_order_relaxed);
    // A new first must not inherit the previous first's looked or watching state.
    if (m_turns.empty()) {
        m_first_looked = false;
        m_first_watching = false;
    }
    m_turns.push_back(&turn);
}

void KxTurnQueue::PopFirst()
{
    m_turns.pop_front();
    m_first_looked = false;
    m_first_watching = false;
    if (!m_turns.empty()) {
        Turn* next = m_turns.front();
        next->m_woken = true;
        next->m_cond.notify_one();
    }
}

void KxTurnQueue::Leave(Turn& turn, bool served)
{
    // Return already popped this turn and counted it as served.
    if (turn.Handed())
        return;
    if (served) {
        ++m_served;
        m_keeper = turn.m_self;
        m_kept = 0;
        m_keeping = false;
    }
    if (IsFirst(turn))
        PopFirst();
    else
        m_turns.erase(std::find(m_turns.begin(), m_turns.end(), &turn));
    // Notified under the lock: Close cannot return, and its caller free
    // the queue, before this thread is done with it.
    if (m_closed && m_turns.empty())
        m_emptied.notify_all();
}

KxTurnQueue::return_t KxTurnQueue::Return(const boost::shared_ptr<KxIPC>& connection, unsigned long self)
{
    if (m_turns.empty() || m_closed)
        return return_t::pooled;
    // With kKeepLimit 2, the giver takes the connection straight back for two returns in a row.
    // The third return goes on below.
    if (self == m_keeper && m_kept < kKeepLimit) {
        ++m_kept;
        m_keeping = true;
        return return_t::kept;
    }
    m_keeping = false;
    // A first that is not watching is asleep, so the connection goes to the idle ones and MayPass
    // decides who takes it.
    if (!m_first_watching)
        return return_t::pooled;
    Turn* first = m_turns.front();
    // Counting this handover as served keeps waiters with an infinite deadline from timing out.
    ++m_served;
    m_keeper = first->m_self;
    m_kept = 0;
    PopFirst();
    first->m_connection = connection;
    // The last touch of `first`: once it sees the flag, its thread may go
    // on and leave the stack frame that holds it.
    first->m_handed.store(true, std::memory_order_release);
    return return_t::handed;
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
        // Snapshot: an infinite wait gives up only if nobody was served during a whole silence
        // period.
        const uint64_t served = m_served;
        KxDeadline until(silence);
        // For a silence of 1 s and a deadline 300 ms away, the thread sleeps only until the
        // deadline.
        if (!deadline.IsInfinite() && deadline < until)
            until = deadline;
        if (!turn.m_cond.timed_wait(lock, until.AsXTime())) {
            // A time-out racing with a state change loops, so the top of the loop reports the
            // change first.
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
        // The first thread waits for a connection elsewhere, not on its turn's condition.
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
    // Waiting releases the lock, so the woken threads can run Leave, which notifies once the queue
    // is empty.
    while (!m_turns.empty())
        m_emptied.wait(lock);
}

} // namespace ipc
} // namespace kavex
