#ifndef KAVEX_UTILS_KX_EVENT_H
#define KAVEX_UTILS_KX_EVENT_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <boost/any.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "utils/kx_time.h"

namespace kavex {
namespace base {

typedef std::pair<unsigned int, boost::any> KxEventItem;

extern const boost::any kEventEmptyArg;
// Nothing pending (code 0).
extern const KxEventItem kEventNone;
// The event is being destroyed (code 1): handed to every waiter it releases.
extern const KxEventItem kEventStop;

// A mailbox that wakes waiting threads. Set leaves one item for the first
// waiter that accepts its code; Broadcast publishes an item every thread
// receives once, now or when it next waits, until the next Broadcast.
// Destruction releases every waiter with kEventStop and returns only after
// all of them have left.
class KxMultiEvent {
public:
    explicit KxMultiEvent(const char* name);
    explicit KxMultiEvent(const std::string& name);
    KxMultiEvent(const KxMultiEvent&) = delete;
    KxMultiEvent& operator=(const KxMultiEvent&) = delete;
    ~KxMultiEvent();

    void Set(const KxEventItem& item);
    void Broadcast(const KxEventItem& item);
    KxEventItem TimedWait(const std::set<unsigned int>& codes, const KxDeadline& deadline);
    KxEventItem TimedWait(const KxDeadline& deadline);
    // codes null: every code.
    KxEventItem doTimedWait(const std::set<unsigned int>* codes, const KxDeadline& deadline);
    // Threads blocked in a wait right now.
    int32_t Waiters() const;

private:
    KxEventItem m_pending;
    int32_t m_waiters = 0;
    mutable boost::mutex m_mutex;
    boost::condition_variable_any m_cond;
    // Set once destruction has begun. The destructor then waits on m_left
    // until every waiter it released has counted itself out, under the
    // mutex: a released waiter touches nothing of the event after that but
    // the mutex it unlocks.
    bool m_stop = false;
    boost::condition_variable_any m_left;
    std::string m_name;
    KxEventItem m_broadcast;
    std::set<boost::thread::id> m_receivers;
};

} // namespace base
} // namespace kavex

#endif
