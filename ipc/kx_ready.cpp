/*
 * Builds lists of poll entries from raw descriptors or connections, then blocks in poll() until
 * one entry is ready or the time-out passes. AddEvent appends entries, and an entry made from a
 * connection also shares ownership of that connection. SelectReady copies the list into a pollfd
 * array, waits, and writes the returned events back only into the first ready entry, whose index
 * it answers. SessionIsTerminated checks a single connection without blocking, by a zero time-out
 * poll and a one-byte peek.
 */
#include "ipc/kx_ready.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "utils/kx_errno.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

void AddEvent(int fd, int events, KxEventList& list, int tag)
{
    // A raw descriptor has no connection behind it, so the entry carries an empty pointer and the
    // tag is what lets the caller tell entries apart.
    list.push_back(event(fd, events, tag, boost::shared_ptr<KxIPC>()));
}

void AddEvent(const boost::shared_ptr<KxIPC>& connection, int events, KxEventList& list, int tag)
{
    // The descriptor is read once, here, and the entry keeps a shared owner of the connection
    // while the list holds it.
    list.push_back(event(connection->GetFileHandle(), events, tag, connection));
}

size_t SelectReady(KxEventList& list, const kavex::base::timeout_duration_t& timeout)
{
    // An empty list would make poll wait on nothing until the time-out, so it is refused as a
    // parameter error.
    if (list.empty()) {
        KX_IPC_FATAL("::SelectReady: nothing for waiting - control fd is invalid and not IPC descriptors");
        throw kavex::base::KxParameterError("::SelectReady", "connections for waiting");
    }
    std::vector<pollfd> fds;
    fds.reserve(list.size());
    for (const event& e : list)
        fds.push_back(pollfd{e.fd, e.events, e.revents});
    int result;
    do {
        // This is recomputed from the same full timeout on every pass, so a signal restarts the
        // whole wait. An infinite duration maps to -1 (wait forever), and 1.5 s maps to 1500 ms.
        const int ms = timeout.is_pos_infinity() ? -1 : static_cast<int>(timeout.total_milliseconds());
        result = ::poll(fds.data(), fds.size(), ms);
    } while (result == -1 && errno == EINTR);
    if (result == 0) {
        KX_IPC_DEBUG("::SelectReady: waiting for " << list.size() << " connections is timed out (timeout="
                                                   << boost::posix_time::to_simple_string(timeout) << ")");
        return kNothingReady;
    }
    if (result < 0) {
        const int error = errno;
        KX_IPC_ERROR("multiplexor waiting for " << list.size()
                                                << " connections was failed : " << kavex::base::ErrnoText(error));
        throw kavex::base::KxSystemError("multiplexor fails", error);
    }
    // Only the first ready entry in list order gets its revents copied and is answered. Other
    // ready entries are not marked, and poll reports them again on the next call while they stay
    // ready.
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        list[i].revents = fds[i].revents;
        KX_IPC_DEBUG("::SelectReady: an event(0x" << std::hex << fds[i].revents << std::dec
                                                  << ") is occured for connection(fd=" << fds[i].fd << ")");
        return i;
    }
    // poll returned a positive count, yet the loop found no entry with events.
    throw kavex::base::KxException("::SelectReady - poller method doesn't return ready connections");
}

namespace detail {

bool SessionIsTerminated(boost::shared_ptr<KxIPC> connection)
{
    // A zero time-out only samples the current state and never waits.
    pollfd fd{connection->GetFileHandle(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, 0);
    } while (ready == -1 && errno == EINTR);
    // A descriptor that is not readable, or a failed poll, counts as a live session.
    if (ready != 1)
        return false;
    char byte;
    ssize_t got;
    do {
        got = ::recv(fd.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (got == -1 && errno == EINTR);
    // A result of 0 means the peer shut down its side and -1 is a receive error; either counts as
    // terminated. MSG_PEEK leaves the byte for the real reader.
    return got <= 0;
}

} // namespace detail
} // namespace ipc
} // namespace kavex
