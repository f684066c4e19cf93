#include "ipc/kx_socket.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "ipc/kx_asio_sync.h"
#include "ipc/kx_direct_io.h"
#include "ipc/kx_inet_socket_address.h"
#include "ipc/kx_io_service_runner.h"
#include "ipc/kx_ipc_error.h"
#include "ipc/kx_unix_socket_address.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"
#include "utils/kx_errno.h"

namespace kavex {
namespace ipc {

using kavex::base::KxSystemError;
using kavex::base::KxTimeout;

namespace {

const boost::posix_time::time_duration kPeriod = boost::posix_time::seconds(1);

// Closes a descriptor on every way out until it is handed over.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int out = fd;
        fd = -1;
        return out;
    }
};

// A whole-buffer transfer on the calling thread; any failure, a time-out
// included, leaves the connection marked not connected.
template <class Transfer, class Buffer>
void TransferAll(KxSocket& socket, const Transfer& transfer, const Buffer& buffer, const char* where,
                 const KxTimeout& timeout)
{
    try {
        boost::system::error_code ec;
        transfer(ec, socket.GetFileHandle(), buffer.data(), buffer.size(), timeout.as_duration(),
                 get_response_callback(), kPeriod);
        process_error(where, ec, timeout);
    } catch (...) {
        socket.SetConnected(false);
        throw;
    }
}

} // namespace

// The descriptor is kept out of the io_service: transfers and waits run on
// the caller's thread (kx_direct_io), and only a connect borrows the
// io_service, on a duplicate of the descriptor.
//
// A client connection reads its peer's replies ahead: a reply is read field
// by field, and one read that takes what has arrived saves a system call
// per field. Only the connection's own Receive consumes those bytes, and
// only client connections do it: a server watches its idle connections'
// descriptors for the next request, which must stay in the socket.
struct KxSocket::Impl {
    explicit Impl(boost::asio::io_context& io_) : io(io_) {}
    void Forget()
    {
        input_at = input_end = 0;
        answer_due = false;
        blocking = mode_t::unknown;
    }
    // Makes the descriptor blocking with a receive time-out of one period,
    // once, so that a read can wait for an answer itself. Every other
    // transfer on it asks for non-blocking calls (MSG_DONTWAIT). False when
    // the descriptor cannot (not a socket).
    bool PrepareBlockingReads();

    enum class mode_t { unknown, blocking, non_blocking };
    boost::asio::io_context& io;
    int fd = -1;
    std::unique_ptr<char[]> input;
    size_t input_at = 0;
    size_t input_end = 0;
    // A send has just asked the peer for something: the next receive waits
    // for it before it tries to read.
    bool answer_due = false;
    mode_t blocking = mode_t::unknown;
};

bool KxSocket::Impl::PrepareBlockingReads()
{
    if (blocking == mode_t::unknown) {
        const long long us = kPeriod.total_microseconds();
        timeval period{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
        int off = 0;
        blocking =
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &period, sizeof period) == 0 && ::ioctl(fd, FIONBIO, &off) == 0
                ? mode_t::blocking
                : mode_t::non_blocking;
    }
    return blocking == mode_t::blocking;
}

KxSocket::KxSocket(const boost::shared_ptr<io_service_runner_t>& runner)
    : KxIPC(runner), m_impl(new Impl(runner->get_io_service()))
{
}

KxSocket::~KxSocket() { CloseImpl(); }

int KxSocket::GetFileHandle() const { return m_impl->fd; }

void KxSocket::SetFileHandle(int fd)
{
    // The failures of taking over a descriptor stay those of Boost.Asio's
    // assign: a connection holds one descriptor at a time, and a number that
    // is not an open descriptor is refused.
    if (m_impl->fd != -1)
        throw boost::system::system_error(boost::asio::error::already_open, "assign");
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        throw boost::system::system_error(
            boost::system::error_code(fd < 0 ? EBADF : errno, boost::system::system_category()), "assign");
    m_impl->fd = fd;
    m_impl->Forget();
}

void KxSocket::SetNonblock()
{
    int on = 1;
    m_impl->blocking = Impl::mode_t::unknown;
    if (m_impl->fd == -1 || ::ioctl(m_impl->fd, FIONBIO, &on) != 0)
        throw boost::system::system_error(
            boost::system::error_code(m_impl->fd == -1 ? EBADF : errno, boost::system::system_category()),
            "non_blocking");
}

void KxSocket::SetOption(int option, int value)
{
    if (setsockopt(GetFileHandle(), SOL_SOCKET, option, &value, 4) != 0) {
        const int error = errno;
        throw KxSystemError(
            "Socket::SetOption(" + std::to_string(option) + "," + std::to_string(value) + ") setsockopt failed", error);
    }
}

bool KxSocket::ApplyOptions()
{
    if (GetFileHandle() == -1) {
        KX_IPC_DEBUG("Socket::ApplyOptions - handle is invalid");
        return false;
    }
    SetOption(SO_REUSEADDR, 1);
    SetNonblock();
    return true;
}

void KxSocket::SetOptions(const KxSocket&) { ApplyOptions(); }

boost::shared_ptr<KxSocketAddress> KxSocket::GetSLocalAddress() const
{
    return boost::dynamic_pointer_cast<KxSocketAddress>(GetLocalAddress());
}

boost::shared_ptr<KxSocketAddress> KxSocket::GetSRemoteAddress() const
{
    return boost::dynamic_pointer_cast<KxSocketAddress>(GetRemoteAddress());
}

bool KxSocket::GetLocalSocketAddress()
{
    if (!GetLocalAddress())
        SetLocalAddress(NewEmptyAddress());
    if (GetFileHandle() == -1) {
        KX_IPC_ERROR("GetLocalSocketAddress: handle is invalid");
        return false;
    }
    return GetLocalAddress()->SetSockName(GetFileHandle());
}

bool KxSocket::GetRemoteSocketAddress()
{
    if (!GetRemoteAddress())
        SetRemoteAddress(NewEmptyAddress());
    if (GetFileHandle() == -1) {
        KX_IPC_ERROR("GetRemoteSocketAddress: handle is invalid");
        return false;
    }
    if (!GetRemoteAddress()->SetPeerName(GetFileHandle()))
        return false;
    if (!IsConnected())
        SetConnected(true);
    return true;
}

bool KxSocket::Connect(const KxTimeout& timeout, KxSessionPoolManager*)
{
    if (!GetRemoteAddress()) {
        KX_IPC_DEBUG("Socket::Connect failed because cannot get remote address");
        throw KxIpcError(this, "Socket::Connect", "cannot get remote address");
    }
    SetServerRole(false);
    if (!Create()) {
        Close();
        return false;
    }
    boost::shared_ptr<KxSocketAddress> local = GetSLocalAddress();
    const int domain = local ? local->GetDomain() : GetRemoteAddress()->GetDomain();
    boost::system::error_code ec;
    if (domain == kDomainUnix) {
        boost::shared_ptr<KxUnixSocketAddress> remote =
            boost::dynamic_pointer_cast<KxUnixSocketAddress>(GetRemoteAddress());
        if (!remote)
            throw std::domain_error("KxSocket::Connect: unknown domain: " + std::to_string(domain));
        boost::asio::local::stream_protocol::endpoint endpoint;
        memcpy(endpoint.data(), remote->GetSocketAddress(), remote->Size());
        endpoint.resize(remote->Size());
        asio_sync::run_op(ec, m_impl->io, m_impl->fd,
                          asio_sync::op_connect<boost::asio::local::stream_protocol>(endpoint), timeout.as_duration(),
                          get_response_callback(), kPeriod);
    } else if (domain == kDomainInet) {
        boost::shared_ptr<KxInetSocketAddress> remote =
            boost::dynamic_pointer_cast<KxInetSocketAddress>(GetRemoteAddress());
        if (!remote)
            throw std::domain_error("KxSocket::Connect: unknown domain: " + std::to_string(domain));
        boost::asio::ip::tcp::endpoint endpoint;
        memcpy(endpoint.data(), remote->GetSocketAddress(), remote->Size());
        endpoint.resize(remote->Size());
        asio_sync::run_op(ec, m_impl->io, m_impl->fd, asio_sync::op_connect<boost::asio::ip::tcp>(endpoint),
                          timeout.as_duration(), get_response_callback(), kPeriod);
    } else {
        throw std::domain_error("KxSocket::Connect: unknown domain: " + std::to_string(domain));
    }
    process_error("KxSocket::Connect", ec, timeout);
    GetLocalSocketAddress();
    SetConnected(true);
    KX_IPC_DEBUG("Socket::Connect done for " << AsString());
    return true;
}

void KxSocket::Send(const boost::asio::const_buffer& buffer, const KxTimeout& timeout)
{
    TransferAll(*this, direct_io::send_all, buffer, "KxSocket::Send", timeout);
    if (buffer.size() > 0)
        m_impl->answer_due = true;
}

void KxSocket::Receive(const boost::asio::mutable_buffer& buffer, const KxTimeout& timeout)
{
    Impl& d = *m_impl;
    char* out = static_cast<char*>(buffer.data());
    size_t size = buffer.size();
    if (d.input_at < d.input_end) {
        const size_t n = std::min(size, d.input_end - d.input_at);
        memcpy(out, d.input.get() + d.input_at, n);
        d.input_at += n;
        out += n;
        size -= n;
        if (d.input_at == d.input_end)
            d.input_at = d.input_end = 0;
    }
    if (size == 0)
        return;
    // A client waiting for the answer to its request reads in blocking
    // mode, unless its time-out is shorter than the blocking read's period.
    direct_io::first_read_t first = direct_io::first_read_t::at_once;
    if (d.answer_due) {
        first = !IsServer() && (timeout.IsInfinite() || timeout.as_duration() >= kPeriod) && d.PrepareBlockingReads()
                    ? direct_io::first_read_t::blocking
                    : direct_io::first_read_t::after_poll;
    }
    d.answer_due = false;
    try {
        boost::system::error_code ec;
        if (IsServer() || size >= kInputChunk) {
            direct_io::receive_some(ec, d.fd, out, size, size, first, timeout.as_duration(), get_response_callback(),
                                    kPeriod);
        } else {
            if (!d.input)
                d.input.reset(new char[kInputChunk]);
            const size_t got = direct_io::receive_some(ec, d.fd, d.input.get(), size, kInputChunk, first,
                                                       timeout.as_duration(), get_response_callback(), kPeriod);
            // After a failure the bytes read are dropped, as those a failed
            // read put into the caller's buffer are.
            if (!ec) {
                memcpy(out, d.input.get(), size);
                if (got > size) {
                    d.input_at = size;
                    d.input_end = got;
                }
            }
        }
        process_error("KxSocket::Receive", ec, timeout);
    } catch (...) {
        SetConnected(false);
        throw;
    }
}

size_t KxSocket::BufferedInput() const { return m_impl->input_end - m_impl->input_at; }

bool KxSocket::SendFile(const char* path, long start, long length, const KxTimeout& timeout)
{
    struct stat st;
    if (stat(path, &st) != 0)
        throw KxSystemError("KxSocket::SendFile::stat", errno);
    if (st.st_size < static_cast<off_t>(start) + static_cast<off_t>(length) || start < 0 || length < 0) {
        KX_IPC_ERROR("Error in KxSocket::SendFile(), requested start: " << start << " length: " << length
                                                                        << " actual_size:" << st.st_size);
        return false;
    }
    // Ordinary reads rather than a memory mapping: a file that shrinks while
    // it is sent then gives a short read instead of a fatal bus error.
    FdGuard file{::open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw KxSystemError("KxSocket::SendFile::open", errno);
    std::vector<char> chunk(length < static_cast<long>(kFileChunk) ? static_cast<size_t>(length) : kFileChunk);
    off_t offset = start;
    long left = length;
    while (left > 0) {
        const size_t wanted = left < static_cast<long>(chunk.size()) ? static_cast<size_t>(left) : chunk.size();
        const ssize_t got = ::pread(file.fd, chunk.data(), wanted, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (left != length)
                SetConnected(false);
            throw KxSystemError("KxSocket::SendFile::read", error);
        }
        if (got == 0) {
            KX_IPC_ERROR("Error in KxSocket::SendFile(), file " << path << " has shrunk: " << (length - left) << " of "
                                                                << length << " bytes sent");
            // The peer was promised the whole region (and usually told its
            // size already): the stream cannot be used for anything else.
            SetConnected(false);
            return false;
        }
        Send(boost::asio::const_buffer(chunk.data(), static_cast<size_t>(got)), timeout);
        offset += got;
        left -= got;
    }
    return true;
}

void KxSocket::WaitReadable(const KxTimeout& timeout)
{
    if (GetFileHandle() == -1)
        throw KxIpcErrorClosed(this, "Socket::WaitReadable for ", "");
    if (BufferedInput() > 0)
        return;
    try {
        boost::system::error_code ec;
        direct_io::wait_readable(ec, m_impl->fd, timeout.as_duration(), direct_io::periodical_func_t(), kPeriod);
        process_error("KxSocket::WaitReadable", ec, timeout);
    } catch (const std::exception& e) {
        KX_IPC_ERROR("WaitReadable error: " << e.what());
        throw;
    }
}

void KxSocket::Listen(int backlog)
{
    if (::listen(GetFileHandle(), backlog) != 0) {
        const int error = errno;
        KX_IPC_ERROR("listen error for " << AsString() << "/" << backlog << ": " << kavex::base::ErrnoText(error));
        throw KxSystemError("Socket::Listen", error);
    }
    SetListening(true);
}

boost::shared_ptr<KxIPC> KxSocket::Accept(int backlog, const KxTimeout& timeout)
{
    if (!IsServer()) {
        if (!GetLocalAddress()) {
            KX_IPC_DEBUG("Socket::Accept failed because cannot get local address");
            throw KxIpcError(this, "Socket::Accept", "cannot get local address");
        }
        SetServerRole(true);
        if (!Create()) {
            Close();
            return boost::shared_ptr<KxIPC>();
        }
        Listen(backlog);
    }
    // Readiness can be reported with no connection left to take (a stale
    // event from before listen(), or a client that gave up): then wait again
    // for what is left of the time instead of failing.
    const kavex::base::KxDeadline deadline(timeout);
    KxTimeout left = timeout;
    // Room for a peer of any family, not only the 16 bytes of a sockaddr.
    sockaddr_storage peer;
    socklen_t peer_length = sizeof peer;
    int fd = -1;
    for (;;) {
        try {
            WaitReadable(left);
        } catch (const kavex::base::KxTimedOut&) {
            // The caller asked for one wait: report its whole time-out.
            if (left == timeout)
                throw;
            throw kavex::base::KxTimedOut("KxSocket::WaitReadable", timeout);
        }
        do {
            memset(&peer, 0, sizeof peer);
            peer_length = sizeof peer;
            fd = ::accept(GetFileHandle(), reinterpret_cast<sockaddr*>(&peer), &peer_length);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            break;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            KX_IPC_ERROR("accept at " << AsString() << " failed: " << kavex::base::ErrnoText(error));
            throw KxSystemError("Socket::Accept", error);
        }
        if (!timeout.IsInfinite()) {
            if (deadline < kavex::base::KxTime())
                throw kavex::base::KxTimedOut("KxSocket::WaitReadable", timeout);
            left = deadline - kavex::base::KxTime();
        }
    }
    FdGuard accepted{fd};

    boost::shared_ptr<KxSocket> connection = boost::dynamic_pointer_cast<KxSocket>(Clone());
    if (!connection)
        throw KxSystemError("Socket::Accept", EINVAL);
    connection->SetFileHandle(accepted.fd);
    accepted.release();
    connection->SetConnected(true);
    connection->SetListening(false);
    connection->SetOptions(*this);
    boost::shared_ptr<KxIpcAddress> local = GetLocalAddress();
    if (local) {
        connection->SetLocalAddress(local);
        local->Assemble();
    }
    boost::shared_ptr<KxIpcAddress> remote = connection->GetRemoteAddress();
    if (remote)
        remote->SetAfterAccept(reinterpret_cast<sockaddr*>(&peer), peer_length);
    return connection;
}

void KxSocket::CloseImpl()
{
    if (m_impl->fd == -1)
        return;
    // Errors of close() are of no use: the descriptor is gone either way.
    ::close(m_impl->fd);
    m_impl->fd = -1;
    m_impl->Forget();
    SetConnected(false);
}

void KxSocket::Close() { CloseImpl(); }

void KxSocket::FillClone(KxSocket& copy) const
{
    copy.SetLocalAddress(NewEmptyAddress());
    copy.SetRemoteAddress(NewEmptyAddress());
    copy.SetServerRole(IsServer());
    copy.SetListening(IsListening());
    copy.SetConnected(IsConnected());
}

} // namespace ipc
} // namespace kavex
