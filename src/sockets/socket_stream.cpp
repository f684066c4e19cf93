/*
 * Implements the socket stream buffer. Writes gather in a 4 KB output area and go out through
 * non-blocking sends; reads refill a 4 KB input area through non-blocking receives. Every wait for
 * the socket to become ready runs through one poll loop, which stops at the exchange deadline or
 * the stall limit, whichever comes first. A read first flushes pending output, so a request
 * reaches the peer before its reply is awaited. A failure keeps its errno in err_ and ends the
 * stream as end-of-file, and stream_failure_text turns that errno back into text.
 */
#include "sockets/socket_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavex {
namespace ipc {

// A failed socket() leaves fd_ negative and its errno in err_, and connect and every transfer
// check these before touching the descriptor.
socket_streambuf_t::socket_streambuf_t()
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      err_(fd_ < 0 ? errno : 0),
      has_deadline_(false),
      stall_limit_(0) {
    // An empty get area sends the first read to underflow, and the put area spans all of out_.
    setg(in_, in_, in_);
    setp(out_, out_ + sizeof out_);
}

socket_streambuf_t::socket_streambuf_t(int fd) : fd_(fd), err_(0), has_deadline_(false), stall_limit_(0) {
    setg(in_, in_, in_);
    setp(out_, out_ + sizeof out_);
}

// Pending output is sent only when no failure was recorded, since a failed stream cannot send; the
// descriptor is closed either way.
socket_streambuf_t::~socket_streambuf_t() {
    if (fd_ >= 0) {
        if (err_ == 0)
            flush_out();
        ::close(fd_);
    }
}

void socket_streambuf_t::set_deadline_after(int ms) {
    // Zero or a negative ms turns the deadline off; deadline_ is still stored, but wait_for
    // ignores it unless has_deadline_ is set.
    has_deadline_ = ms > 0;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

void socket_streambuf_t::set_stall_limit(int ms) {
    // Restarting last_moved_ here counts the stall from this call; every byte later sent or
    // received moves it on.
    stall_limit_ = std::chrono::milliseconds(ms > 0 ? ms : 0);
    last_moved_ = std::chrono::steady_clock::now();
}

bool socket_streambuf_t::connect(const std::string& path) {
    if (fd_ < 0)
        return false;
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero byte, so a path as long as sun_path is refused.
    if (path.size() >= sizeof addr.sun_path) {
        err_ = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    // A deadline that has already passed fails before any system call.
    if (has_deadline_ && std::chrono::steady_clock::now() >= deadline_) {
        err_ = ETIMEDOUT;
        return false;
    }
    // A full backlog makes a blocking connect wait; the send time-out set by
    // the caller bounds that wait.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // A connect cut off by the send time-out reports EAGAIN or EINPROGRESS; both become
        // ETIMEDOUT, so callers see a single time-out code.
        err_ = (errno == EAGAIN || errno == EINPROGRESS) ? ETIMEDOUT : errno;
        return false;
    }
    return true;
}

bool socket_streambuf_t::wait_for(short events) {
    for (;;) {
        // -1 makes poll wait without limit when neither bound is set.
        int timeout = -1;
        if (has_deadline_ || stall_limit_.count() > 0) {
            std::chrono::steady_clock::time_point end =
                has_deadline_ ? deadline_ : std::chrono::steady_clock::time_point::max();
            // The nearer bound wins. For example, with the deadline 30 s away, a 5 s stall limit
            // and the last byte 2 s ago, poll waits 3 s.
            if (stall_limit_.count() > 0)
                end = std::min(end, last_moved_ + stall_limit_);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Less than a millisecond left truncates to 0 and counts as expired.
            if (left.count() <= 0) {
                err_ = ETIMEDOUT;
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd p = {fd_, events, 0};
        const int r = ::poll(&p, 1, timeout);
        // Any readiness, including an error or hang-up flag, returns true, and the following recv
        // or send reports the real condition.
        if (r > 0)
            return true;
        // After an EINTR or a poll that timed out, the loop recomputes the time left, and an
        // expired bound then yields ETIMEDOUT.
        if (r < 0 && errno != EINTR) {
            err_ = errno;
            return false;
        }
    }
}

socket_streambuf_t::int_type socket_streambuf_t::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0 || err_ != 0)
        return traits_type::eof();
    // Whatever was written must reach the peer before its answer is awaited.
    if (!flush_out())
        return traits_type::eof();
    for (;;) {
        if (!wait_for(POLLIN))
            return traits_type::eof();
        // MSG_DONTWAIT keeps recv from blocking, so the only waiting happens in wait_for under the
        // bounds.
        const ssize_t n = ::recv(fd_, in_, sizeof in_, MSG_DONTWAIT);
        if (n > 0) {
            last_moved_ = std::chrono::steady_clock::now();
            setg(in_, in_, in_ + n);
            return traits_type::to_int_type(*gptr());
        }
        // A return of 0 is the peer's orderly close: end-of-file with err_ left at 0.
        if (n == 0)
            return traits_type::eof();
        // After a spurious wake-up the loop polls again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            err_ = errno;
            return traits_type::eof();
        }
    }
}

bool socket_streambuf_t::flush_out() {
    const char* p = pbase();
    while (p < pptr()) {
        if (fd_ < 0 || err_ != 0)
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE in err_ instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, p, static_cast<size_t>(pptr() - p), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            last_moved_ = std::chrono::steady_clock::now();
            p += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            err_ = errno;
            return false;
        }
        // A full socket buffer, or a send of 0 bytes, waits for room under the same bounds.
        if (!wait_for(POLLOUT))
            return false;
    }
    // The put area is reset only after everything was sent; on failure the unsent bytes stay in
    // place.
    setp(out_, out_ + sizeof out_);
    return true;
}

// The full area is sent first, then c is stored in the emptied area; eof as c only flushes.
socket_streambuf_t::int_type socket_streambuf_t::overflow(int_type c) {
    if (!flush_out())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Returning 0 or -1 as std::streambuf expects lets std::flush push the bytes out and report a
// failure.
int socket_streambuf_t::sync() { return flush_out() ? 0 : -1; }

// The base is built with no buffer because buf_ is constructed after it, and init attaches buf_
// once it exists.
socket_stream_t::socket_stream_t() : std::iostream(nullptr) { init(&buf_); }

socket_stream_t::socket_stream_t(int fd) : std::iostream(nullptr), buf_(fd) { init(&buf_); }

// A buffer of another kind, or one with error 0, yields an empty string.
std::string stream_failure_text(const std::streambuf& buf) {
    const socket_streambuf_t* s = dynamic_cast<const socket_streambuf_t*>(&buf);
    if (!s || s->error() == 0)
        return std::string();
    char text[256];
    return strerror_r(s->error(), text, sizeof text);
}

} // namespace ipc
} // namespace kavex
