#ifndef KAVEX_IPC_KX_READY_H
#define KAVEX_IPC_KX_READY_H

#include <cstddef>
#include <cstdint>
#include <vector>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>

#include "ipc/kx_ipc.h"

namespace kavex {
namespace base {
typedef boost::posix_time::time_duration timeout_duration_t;
} // namespace base

namespace ipc {

// One entry of a readiness poll: the first three fields are laid out as a
// pollfd.
struct event {
    event(int fd_, int events_, int tag_, const boost::shared_ptr<KxIPC>& connection_)
        : fd(fd_), events(static_cast<int16_t>(events_)), revents(0), connection(connection_), tag(tag_)
    {
    }
    int32_t fd;
    int16_t events;
    int16_t revents;
    boost::shared_ptr<KxIPC> connection;
    int32_t tag;
};

typedef std::vector<event> KxEventList;

const size_t kNothingReady = static_cast<size_t>(-1);

void AddEvent(int fd, int events, KxEventList& list, int tag);
void AddEvent(const boost::shared_ptr<KxIPC>& connection, int events, KxEventList& list, int tag);

template <class Iterator>
void AddEvents(Iterator begin, Iterator end, int events, KxEventList& list, int tag)
{
    for (; begin != end; ++begin)
        AddEvent(*begin, events, list, tag);
}

template <class Pool>
void AddEvents(const Pool& pool, int events, KxEventList& list)
{
    AddEvents(pool.begin(), pool.end(), events, list, 0);
}

// Polls every entry and answers the index of the first one ready, with its
// returned events filled in; kNothingReady when the time-out passed.
size_t SelectReady(KxEventList& list, const kavex::base::timeout_duration_t& timeout);

namespace detail {
// True when the connection is readable and a one-byte peek finds the end of
// the stream or fails: the peer has gone.
bool SessionIsTerminated(boost::shared_ptr<KxIPC> connection);
} // namespace detail

} // namespace ipc
} // namespace kavex

#endif
