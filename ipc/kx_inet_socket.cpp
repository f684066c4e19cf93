/*
 * Creates TCP sockets for KxSocket. Create picks IPv4 or IPv6 from the endpoint and opens the
 * socket. It then hands the descriptor to the base and applies the shared options plus
 * SO_REUSEADDR. For a server with an inet local address, it also binds. Clone and NewEmptyAddress
 * supply the inet-specific copies that the base works with.
 */
#include "ipc/kx_inet_socket.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ipc/kx_inet_socket_address.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxSystemError;

KxInetSocket::KxInetSocket(const boost::shared_ptr<io_service_runner_t>& runner) : KxSocket(runner) {}

int KxInetSocket::EndpointFamily() const
{
    // The endpoint that the socket will be bound to (server) or connected to
    // (client) decides between IPv4 and IPv6.
    boost::shared_ptr<KxIpcAddress> address = IsServer() ? GetLocalAddress() : GetRemoteAddress();
    boost::shared_ptr<KxInetSocketAddress> inet = boost::dynamic_pointer_cast<KxInetSocketAddress>(address);
    // Any other address, or none at all, falls back to IPv4.
    if (inet && inet->GetDomain() == kDomainInet && inet->GetFamily() == AF_INET6)
        return AF_INET6;
    return AF_INET;
}

bool KxInetSocket::Create()
{
    const int fd = ::socket(EndpointFamily(), SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        throw KxSystemError("InetSocket::Create", errno);
    // Until SetFileHandle succeeds, nothing owns the descriptor, so it is closed here before the
    // error propagates.
    try {
        SetFileHandle(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // From here on, a failure is logged, the socket is closed through Close, and the same
    // exception is rethrown.
    try {
        ApplyOptions();
        ReuseAddress();
        boost::shared_ptr<KxInetSocketAddress> local =
            boost::dynamic_pointer_cast<KxInetSocketAddress>(GetLocalAddress());
        // Only a server socket is bound here; a client's local side is left unbound.
        if (IsServer() && local && local->GetDomain() == kDomainInet) {
            if (::bind(GetFileHandle(), local->GetSocketAddress(), local->Size()) != 0)
                throw KxSystemError("InetSocket::Bind", errno);
            m_bound = true;
        }
        return true;
    } catch (const KxSystemError& e) {
        KX_IPC_ERROR("inet create " << AsString() << " failed: " << e.what());
        Close();
        throw;
    }
}

// Options taken from another socket come down to SO_REUSEADDR; the source socket is not read.
void KxInetSocket::SetOptions(const KxSocket&) { ReuseAddress(); }

void KxInetSocket::ReuseAddress()
{
    int on = 1;
    if (setsockopt(GetFileHandle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        throw KxSystemError("InetSocket::SetOption(REUSEADDR)", errno);
}

boost::shared_ptr<KxIPC> KxInetSocket::Clone() const
{
    boost::shared_ptr<KxInetSocket> copy(new KxInetSocket(GetRunner()));
    FillClone(*copy);
    return copy;
}

boost::shared_ptr<KxIpcAddress> KxInetSocket::NewEmptyAddress() const
{
    return boost::shared_ptr<KxIpcAddress>(new KxInetSocketAddress(""));
}

} // namespace ipc
} // namespace kavex
