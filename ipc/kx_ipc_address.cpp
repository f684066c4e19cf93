/*
 * Gives addresses their spec and domain, and fills socket addresses from a live descriptor. The
 * system name is read into a sockaddr_storage, which fits any family, and handed to
 * SetAfterAccept. That call lets the subclass take the raw address over and then assemble its
 * text.
 */
#include "ipc/kx_ipc_address.h"

#include <cerrno>

#include "utils/kx_errno.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

KxIpcAddress::KxIpcAddress(const std::string& spec, KxIpcAddressDomain domain) : m_spec(spec), m_domain(domain) {}

KxIpcAddress::~KxIpcAddress() {}

const std::string& KxIpcAddress::GetSpec() const { return m_spec; }

KxIpcAddressDomain KxIpcAddress::GetDomain() const { return m_domain; }

bool KxIpcAddress::SetFromString(const std::string& spec)
{
    // The spec is stored before parsing, so it stays even when Parse answers false.
    m_spec = spec;
    return Parse();
}

void KxIpcAddress::SetSpec(const std::string& spec) { m_spec = spec; }

void KxIpcAddress::SetDomain(KxIpcAddressDomain domain) { m_domain = domain; }

bool KxSocketAddress::SetSockName(int fd)
{
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        // errno is saved first because logging may overwrite it.
        const int error = errno;
        KX_IPC_WARN("GetLocalSocketAddress: cannot get local name: " << kavex::base::ErrnoText(error));
        return false;
    }
    SetAfterAccept(reinterpret_cast<sockaddr*>(&storage), length);
    return true;
}

bool KxSocketAddress::SetPeerName(int fd)
{
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        // An unconnected socket has no peer; this is not treated as a failure and leaves the
        // address with an empty spec.
        if (errno == ENOTCONN) {
            SetFromString("");
            return true;
        }
        KX_IPC_WARN("GetRemoteSocketAddress: can`t get remote name because socket does not connected");
        return false;
    }
    SetAfterAccept(reinterpret_cast<sockaddr*>(&storage), length);
    return true;
}

void KxSocketAddress::SetAfterAccept(const sockaddr* address, socklen_t length)
{
    TakeOver(address, length);
    Assemble();
}

} // namespace ipc
} // namespace kavex
