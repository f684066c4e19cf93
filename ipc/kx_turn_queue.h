#ifndef KAVEX_IPC_KX_TURN_QUEUE_H
#define KAVEX_IPC_KX_TURN_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "utils/kx_time.h"

namespace kavex {
namespace ipc {

// The threads that wait for a connection of a pool, in the order they came.
// Only the first of them waits for a connection itself; the others sleep
// until it is their turn. So a connection given back goes to the thread
// that has waited longest, not to the one that gave it back and asks again
// before a woken waiter could run, and a connection given back wakes one
// thread, not every thread that waits.
//
// Every call is made with the pool's lock held, the lock the waiting
// threads sleep with.
class KxTurnQueue {
public:
    // A waiting thread's place, on that thread's stack.
    class Turn {
    public:
        Turn() = default;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        friend class KxTurnQueue;
        boost::condition_variable m_cond;
        bool m_woken = false;
    };

    enum class wake_t {
        first,     // the caller is first now
        checkup,   // woken to look at the requests to cancel a thread
        timed_out, // the deadline passed, or nothing moved for a while
        closed,    // the pool is going away
    };

    KxTurnQueue() = default;
    KxTurnQueue(const KxTurnQueue&) = delete;
    KxTurnQueue& operator=(const KxTurnQueue&) = delete;

    bool Empty() const { return m_turns.empty(); }
    size_t Size() const { return m_turns.size(); }
    bool Closed() const { return m_closed; }

    void Join(Turn& turn);
    // Leaves the queue; when the caller was first, the next thread is.
    // `served`: the caller leaves with a connection.
    void Leave(Turn& turn, bool served);
    bool IsFirst(const Turn& turn) const { return !m_turns.empty() && m_turns.front() == &turn; }

    // Sleeps until the caller is first or something else wakes it (see
    // wake_t). With an infinite deadline it gives up when no thread was
    // served for `silence`; with a finite one, at the deadline.
    wake_t Wait(Turn& turn, boost::unique_lock<boost::mutex>& lock, const kavex::base::KxDeadline& deadline,
                const kavex::base::KxTimeout& silence);

    // Wakes every thread that is not first, to look at the cancel requests.
    void WakeAll();

    // Wakes every thread, which leaves with wake_t::closed from then on, and
    // returns once all of them have left the queue: the first one must be
    // woken by the caller, from wherever it waits.
    void Close(boost::unique_lock<boost::mutex>& lock);

private:
    std::deque<Turn*> m_turns;
    // Threads that left with a connection: what the others wait for.
    uint64_t m_served = 0;
    bool m_closed = false;
    boost::condition_variable m_emptied;
};

} // namespace ipc
} // namespace kavex

#endif
