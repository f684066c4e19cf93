#include "ipc/kx_direct_io.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <boost/asio/error.hpp>

namespace kavex {
namespace ipc {
namespace direct_io {

namespace {

typedef std::chrono::steady_clock clock_type;

boost::system::error_code SystemError(int error)
{
    return boost::system::error_code(error, boost::system::system_category());
}

int CeilMilliseconds(clock_type::duration d)
{
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    const long long ms = (us + 999) / 1000;
    // KxTimeout caps finite time-outs at four hours; this only guards poll()'s int.
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// The time-out of one operation, started when the operation first has to
// wait, and the periodic callback run while it waits.
class Waiter {
public:
    Waiter(const boost::posix_time::time_duration& timeout, const periodical_func_t& periodical,
           const boost::posix_time::time_duration& period)
        : m_timed(!timeout.is_special()), m_periodical(periodical)
    {
        if (m_timed)
            m_timeout = std::chrono::microseconds(timeout.total_microseconds());
        if (m_periodical) {
            const long long ms = period.is_special() ? 0x7fffffff : period.total_milliseconds();
            m_period_ms = ms < 1 ? 1 : ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
        }
    }

    // Starts the time-out now, before a wait that is not made in Wait.
    void Start()
    {
        if (m_timed && !m_started) {
            m_deadline = clock_type::now() + m_timeout;
            m_started = true;
        }
    }

    // A blocking read waited a whole period in vain.
    void PeriodPassed()
    {
        if (m_periodical && !m_failure)
            RunPeriodical();
    }

    // Waits until the descriptor reports one of `events` (or an error or a
    // hang-up, which the next transfer turns into its error). False with ec
    // set when the time-out passed or poll() failed.
    bool Wait(int fd, short events, boost::system::error_code& ec)
    {
        if (fd < 0) {
            // poll() would skip the entry and sleep out the whole time-out.
            ec = SystemError(EBADF);
            return false;
        }
        for (;;) {
            int ms = -1;
            if (m_timed) {
                // The clock is read only once a transfer has to wait: most
                // complete at once.
                clock_type::duration left;
                if (!m_started) {
                    m_deadline = clock_type::now() + m_timeout;
                    m_started = true;
                    left = m_timeout;
                } else {
                    left = m_deadline - clock_type::now();
                }
                if (left <= clock_type::duration::zero()) {
                    ec = SystemError(ETIMEDOUT);
                    return false;
                }
                ms = CeilMilliseconds(left);
            }
            bool full_period = false;
            if (m_periodical && !m_failure && (ms < 0 || ms > m_period_ms)) {
                ms = m_period_ms;
                full_period = true;
            }
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, ms);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                ec = SystemError(errno);
                return false;
            }
            if (ready > 0) {
                if (entry.revents & POLLNVAL) {
                    ec = SystemError(EBADF);
                    return false;
                }
                return true;
            }
            if (full_period)
                RunPeriodical();
        }
    }

    // Throws what the callback threw, if it did.
    void RethrowHeld() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void RunPeriodical()
    {
        try {
            m_periodical();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    const bool m_timed;
    bool m_started = false;
    clock_type::duration m_timeout{};
    clock_type::time_point m_deadline;
    const periodical_func_t& m_periodical;
    int m_period_ms = 0;
    std::exception_ptr m_failure;
};

// Descriptors that are not sockets (a pipe handed to a connection) are
// read and written with read() and write(); they need the non-blocking mode
// that MSG_DONTWAIT gives a socket call.
bool MakeNonBlocking(int fd, boost::system::error_code& ec)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)) {
        ec = SystemError(errno);
        return false;
    }
    return true;
}

// What a transfer loop does after its system call failed with `error`.
enum class next_t { retry, wait, fail };

// A descriptor that turns out not to be a socket is read and written with
// read() and write() from then on; EINTR retries; EAGAIN waits; anything
// else is the transfer's error.
next_t AfterFailure(int error, bool& socket, int fd, boost::system::error_code& ec)
{
    if (error == EINTR)
        return next_t::retry;
    if (error == ENOTSOCK && socket) {
        socket = false;
        return MakeNonBlocking(fd, ec) ? next_t::retry : next_t::fail;
    }
    if (error != EAGAIN && error != EWOULDBLOCK) {
        ec = SystemError(error);
        return next_t::fail;
    }
    return next_t::wait;
}

} // namespace

std::size_t receive_some(boost::system::error_code& ec, int fd, void* data, std::size_t least, std::size_t most,
                         first_read_t first, const boost::posix_time::time_duration& timeout,
                         const periodical_func_t& periodical, const boost::posix_time::time_duration& period)
{
    ec = boost::system::error_code();
    char* const bytes = static_cast<char*>(data);
    std::size_t done = 0;
    bool socket = true;
    Waiter waiter(timeout, periodical, period);
    if (least > 0 && first == first_read_t::after_poll && !waiter.Wait(fd, POLLIN, ec)) {
        waiter.RethrowHeld();
        return 0;
    }
    if (least > 0 && first == first_read_t::blocking) {
        waiter.Start();
        ssize_t got;
        do {
            got = ::recv(fd, bytes, most, 0);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            done = static_cast<std::size_t>(got);
        } else if (got == 0) {
            ec = boost::asio::error::eof;
            waiter.RethrowHeld();
            return 0;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The receive time-out: a period without an answer. The loop
            // below waits on, in poll(), for the rest of the time-out.
            waiter.PeriodPassed();
        } else if (errno != ENOTSOCK) {
            ec = SystemError(errno);
            waiter.RethrowHeld();
            return 0;
        }
    }
    while (done < least) {
        const ssize_t got =
            socket ? ::recv(fd, bytes + done, most - done, MSG_DONTWAIT) : ::read(fd, bytes + done, most - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) {
            ec = boost::asio::error::eof;
            break;
        }
        const next_t next = AfterFailure(errno, socket, fd, ec);
        if (next == next_t::retry)
            continue;
        if (next == next_t::fail)
            break;
        if (!waiter.Wait(fd, POLLIN, ec))
            break;
    }
    waiter.RethrowHeld();
    return done;
}

void send_all(boost::system::error_code& ec, int fd, const void* data, std::size_t size,
              const boost::posix_time::time_duration& timeout, const periodical_func_t& periodical,
              const boost::posix_time::time_duration& period)
{
    ec = boost::system::error_code();
    const char* const bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    bool socket = true;
    Waiter waiter(timeout, periodical, period);
    while (done < size) {
        const ssize_t put = socket ? ::send(fd, bytes + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : ::write(fd, bytes + done, size - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0) {
            const next_t next = AfterFailure(errno, socket, fd, ec);
            if (next == next_t::retry)
                continue;
            if (next == next_t::fail)
                break;
        }
        if (!waiter.Wait(fd, POLLOUT, ec))
            break;
    }
    waiter.RethrowHeld();
}

void wait_readable(boost::system::error_code& ec, int fd, const boost::posix_time::time_duration& timeout,
                   const periodical_func_t& periodical, const boost::posix_time::time_duration& period)
{
    ec = boost::system::error_code();
    Waiter waiter(timeout, periodical, period);
    waiter.Wait(fd, POLLIN, ec);
    waiter.RethrowHeld();
}

} // namespace direct_io
} // namespace ipc
} // namespace kavex
