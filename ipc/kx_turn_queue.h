#ifndef KAVEX_IPC_KX_TURN_QUEUE_H
#define KAVEX_IPC_KX_TURN_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <deque>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "ipc/kx_ipc.h"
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
// The first thread watches for a connection to come back for a short while
// before it sleeps. The thread that gives a connection back may keep it for
// a few round trips in a row, and then hands it to the first thread if that
// one watches, and wakes the next thread: the first goes on at once, without
// a lock or a system call of its own, and the handover, which costs the
// threads that give and take a few locks and a wake-up, is shared by several
// round trips. A connection given back while the first thread lags behind
// (it has not looked at the pool since it became first, or since before the
// connection given back the time before) may be taken by a thread that asks
// for it at once, most often the one that gave it back: a handover to a
// thread that has not run for a while would keep the connection unused
// until that thread is scheduled, and the thread that asks is running.
// Otherwise the connection waits for the first thread.
//
// Every call is made with the pool's lock held, the lock the waiting
// threads sleep with; only a turn's Handed and TakeHanded are called
// without it, by the thread that owns the turn.
class KxTurnQueue {
public:
    // A waiting thread's place, on that thread's stack.
    class Turn {
    public:
        Turn() = default;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // A connection was handed to this thread, which is no longer in
        // the queue. Read without the lock.
        bool Handed() const { return m_handed.load(std::memory_order_acquire); }
        // The connection handed to this thread, once Handed.
        boost::shared_ptr<KxIPC> TakeHanded() { return std::move(m_connection); }

    private:
        friend class KxTurnQueue;
        boost::condition_variable m_cond;
        bool m_woken = false;
        unsigned long m_self = 0;
        std::atomic<bool> m_handed{false};
        boost::shared_ptr<KxIPC> m_connection;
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
    // Thread `self`, not in the queue, may take an idle connection, the
    // `announced`th that joined the pool's idle ones: nobody waits, the
    // first lags behind, or `self` keeps the connection it gave back.
    bool MayPass(uint64_t announced, unsigned long self) const;
    // Thread `self` took an idle connection without waiting.
    void Passed(unsigned long self);
    // The first thread looks at the pool, having seen `announced`
    // connections join its idle ones.
    void FirstLooked(uint64_t announced)
    {
        m_first_looked = true;
        m_first_seen = announced;
    }
    // The first thread watches for a connection to come back, or stopped.
    void SetFirstWatching(bool watching) { m_first_watching = watching; }
    bool FirstWatching() const { return m_first_watching; }
    size_t Size() const { return m_turns.size(); }
    bool Closed() const { return m_closed; }

    // Thread `self` joins at the end.
    void Join(Turn& turn, unsigned long self);
    // Leaves the queue, unless a connection was handed to the caller; when
    // the caller was first, the next thread is. `served`: the caller leaves
    // with a connection.
    void Leave(Turn& turn, bool served);
    enum class return_t {
        handed, // to the first thread, which left the queue with it
        kept,   // for `self`, which gave it back, to take again at once
        pooled, // for anybody
    };
    // Where a connection that thread `self` gives back goes: to the first
    // thread when that one watches for one and `self` has kept the
    // connection for a few round trips in a row.
    return_t Return(const boost::shared_ptr<KxIPC>& connection, unsigned long self);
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
    // Takes the first thread out of the queue and wakes the next one.
    void PopFirst();

    std::deque<Turn*> m_turns;
    // The thread that holds the connection or gave it back last, how many
    // times in a row it kept it, and whether it may take it again now.
    unsigned long m_keeper = 0;
    int m_kept = 0;
    bool m_keeping = false;
    bool m_first_looked = false;
    uint64_t m_first_seen = 0;
    bool m_first_watching = false;
    // Threads that left with a connection: what the others wait for.
    uint64_t m_served = 0;
    bool m_closed = false;
    boost::condition_variable m_emptied;
};

} // namespace ipc
} // namespace kavex

#endif
