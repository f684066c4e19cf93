/*
 * Implements KxControl as a mutex-guarded deque of codes paired with a pipe that carries one byte
 * per queued code. SetCtl queues a code and writes a byte. GetCtl takes the front code and
 * consumes a byte. Clear drains both under one lock. When a write fails the code is taken back out
 * of the queue, and when a read fails it is put back, so the queue length and the bytes in the
 * pipe stay in step.
 */
#include "utils/kx_control.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <boost/thread/locks.hpp>

#include "utils/kx_errno.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace base {

KxControl::KxControl(const std::string& name) : m_name(name)
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of child processes the program starts.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        KX_IPC_FATAL("KxControl(" << m_name << ")::ctor - cannot create control pipe - " << ErrnoText(error));
        throw KxSystemError("KxControl(" + m_name + ")::ctor - cannot create pipe", error);
    }
    m_read = fds[0];
    m_write = fds[1];
    const int flags = ::fcntl(m_write, F_GETFL);
    // Only the write end is made non-blocking; the read end stays blocking for the receiver.
    if (flags < 0 || ::fcntl(m_write, F_SETFL, flags | O_NONBLOCK) != 0) {
        // errno is saved before close can change it.
        const int error = errno;
        ::close(m_read);
        ::close(m_write);
        KX_IPC_FATAL("KxControl(" << m_name << ")::ctor - cannot create control pipe - " << ErrnoText(error));
        throw KxSystemError("KxControl(" + m_name + ")::ctor - cannot create pipe", error);
    }
}

KxControl::~KxControl()
{
    // Each end is closed once and then marked -1, so an end that was never opened is skipped.
    for (int* fd : {&m_read, &m_write}) {
        if (*fd == -1)
            continue;
        if (::close(*fd) != 0)
            KX_IPC_ERROR("KxControl(" << m_name << ")::dtor - cannot delete control pipe - " << ErrnoText(errno));
        *fd = -1;
    }
}

int KxControl::ReadHandle() const { return m_read; }

bool KxControl::SetCtl(const unsigned int& code)
{
    KX_IPC_DEBUG("KxControl(" << m_name << "): set cmd to 0x" << std::hex << code << "...");
    boost::unique_lock<boost::mutex> lock(m_mutex);
    // Only the last code is compared, so A, B, A queues three codes while A, A queues one.
    if (!m_queue.empty() && m_queue.back() == code) {
        KX_IPC_DEBUG("KxControl(" << m_name << "): skip sending 0x" << std::hex << code << ": already in queue");
        return true;
    }
    m_queue.push_back(code);
    try {
        // The byte's value is never read; only the count of bytes matters.
        const char byte = '7';
        ssize_t n;
        do {
            n = ::write(m_write, &byte, 1);
        } while (n < 0 && errno == EINTR);
        if (n != 1) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // A full pipe means the receiver has plenty to wake for.
                m_queue.pop_back();
                KX_IPC_DEBUG("KxControl(" << m_name << "): pipe is full, 0x" << std::hex << code
                                          << " left to the pending wake-ups");
                return true;
            }
            KX_IPC_FATAL("KxControl(" << m_name << "): - can`t write command to control pipe - " << ErrnoText(error));
            throw KxSystemError("KxControl(" + m_name + "): - can`t write command to control pipe", error);
        }
    } catch (...) {
        // The code pushed above has no byte in the pipe, so it is removed before the error goes
        // on.
        if (!m_queue.empty())
            m_queue.pop_back();
        throw;
    }
    return true;
}

unsigned int KxControl::GetCtl_()
{
    if (m_queue.empty())
        throw KxThreadCanceled("KxPersistentPoolManager::Maintain terminate by emty queue");
    const unsigned int code = m_queue.front();
    m_queue.pop_front();
    try {
        char byte;
        ssize_t n;
        do {
            n = ::read(m_read, &byte, 1);
        } while (n < 0 && (errno == EINTR || errno == EAGAIN));
        if (n != 1) {
            // A read of 0 bytes means the write end is closed, and it is reported as EPIPE.
            const int error = n == 0 ? EPIPE : errno;
            KX_IPC_FATAL("KxControl(" << m_name << "): - can`t read command to control pipe - " << ErrnoText(error));
            throw KxSystemError("KxControl(" + m_name + "): - can`t read command to control pipe", error);
        }
    } catch (...) {
        // The code goes back to the front, so the order is kept for the next read.
        m_queue.push_front(code);
        throw;
    }
    return code;
}

unsigned int KxControl::GetCtl()
{
    KX_IPC_DEBUG("KxControl: read command...");
    unsigned int code;
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        code = GetCtl_();
    }
    KX_IPC_DEBUG("KxControl(" << m_name << "): got cmd = 0x" << std::hex << code);
    return code;
}

void KxControl::Clear()
{
    KX_IPC_DEBUG("KxControl(" << m_name << "): clear...");
    boost::unique_lock<boost::mutex> lock(m_mutex);
    // Each pass also consumes that code's byte, leaving the pipe empty of queued wake-ups.
    while (!m_queue.empty())
        GetCtl_();
}

} // namespace base
} // namespace kavex
