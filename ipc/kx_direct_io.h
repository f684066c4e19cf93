#ifndef KAVEX_IPC_KX_DIRECT_IO_H
#define KAVEX_IPC_KX_DIRECT_IO_H

// Whole-buffer transfers and readiness waits done on the calling thread.
// A transfer is tried at once; only when the descriptor would block does the
// caller wait in poll() for what is left of its time-out, and then tries
// again. Handing every transfer to the io_service thread and sleeping until
// it is done costs two thread switches per operation, which is most of a
// round trip on a local socket.
//
// The outcomes are the error codes the asynchronous operations of
// asio_sync::run_op report, so process_error turns them into the same
// exceptions: success; the system error of the transfer (EPIPE, ECONNRESET,
// EBADF, ...); Boost.Asio's end-of-file error (misc category, number 2) when
// the peer ended the stream before the buffer was full; ETIMEDOUT when the
// time-out passed first. A special time-out (positive infinity) means no
// limit; a time-out of zero still moves what can be moved without waiting.
//
// While a caller waits, the periodic callback, when there is one, runs on
// the calling thread once after each full period in which the operation did
// not finish. An exception it throws is held until the operation has
// completed, failed or timed out, and then thrown instead of the outcome;
// the callback is not called again meanwhile.
//
// The descriptor is never registered with an io_service: a registered one
// would wake the io_service thread for every message that arrives.

#include <cstddef>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

namespace kavex {
namespace ipc {
namespace direct_io {

typedef boost::function<void()> periodical_func_t;

// How a receive that expects an answer just asked for begins.
enum class first_read_t {
    // It reads at once: what it wants may be there already.
    at_once,
    // It waits in poll() first, which saves a read that would only block.
    after_poll,
    // It reads in blocking mode: the descriptor is blocking, with a receive
    // time-out of one `period`, so the read itself waits for the answer,
    // one system call where poll() and a read take two. The caller uses it
    // only when its time-out, if any, is at least one period.
    blocking,
};

// Reads at least `least` and at most `most` bytes into `data`, as far as
// they have arrived, and answers how many it read (fewer than `least` only
// with ec set). `first` says how the first read is made.
std::size_t receive_some(boost::system::error_code& ec, int fd, void* data, std::size_t least, std::size_t most,
                         first_read_t first, const boost::posix_time::time_duration& timeout,
                         const periodical_func_t& periodical, const boost::posix_time::time_duration& period);

// Writes all `size` bytes of `data`. A peer that has gone gives EPIPE (or
// ECONNRESET), never SIGPIPE.
void send_all(boost::system::error_code& ec, int fd, const void* data, std::size_t size,
              const boost::posix_time::time_duration& timeout, const periodical_func_t& periodical,
              const boost::posix_time::time_duration& period);

// Returns when the descriptor has data to read, a connection to accept, or
// the peer closed or broke the stream.
void wait_readable(boost::system::error_code& ec, int fd, const boost::posix_time::time_duration& timeout,
                   const periodical_func_t& periodical, const boost::posix_time::time_duration& period);

} // namespace direct_io
} // namespace ipc
} // namespace kavex

#endif
