/*
 * Parses, resolves and prints TCP endpoints held in a sockaddr_storage. Parse reads a spec of the
 * form inet:<port>@<host>, turning the port through PortOf and the host through SetHost and
 * Resolve. It marks the domain inet only when every step succeeds. The port is kept in network
 * order inside the storage, and Resolve carries it over into the family of the resolved address.
 * EndpointText and Assemble print the storage back, and TakeOver fills it from a raw sockaddr.
 */
#include "ipc/kx_inet_socket_address.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>

#include "utils/kx_log.h"
#include "utils/kx_errno.h"

namespace kavex {
namespace ipc {

namespace {

// With EAI_SYSTEM the cause is in errno, so the errno text is used instead of gai_strerror's.
std::string ResolverText(int code)
{
    if (code == EAI_SYSTEM)
        return kavex::base::ErrnoText(errno);
    return gai_strerror(code);
}

// Owns the result list of one resolver call.
struct AddrInfoList {
    addrinfo* list = nullptr;
    // Frees the list on every return path of the resolver callers.
    ~AddrInfoList()
    {
        if (list)
            freeaddrinfo(list);
    }
};

} // namespace

KxInetSocketAddress::KxInetSocketAddress(const std::string& spec) : KxSocketAddress(spec, kDomainInet)
{
    memset(&m_addr, 0, sizeof m_addr);
    m_addr.ss_family = AF_INET;
}

// Copies only another KxInetSocketAddress whose domain is inet; anything else leaves an empty
// spec, domain none and a zeroed IPv4 storage.
KxInetSocketAddress::KxInetSocketAddress(const KxIpcAddress& other) : KxSocketAddress(std::string(), kDomainNone)
{
    memset(&m_addr, 0, sizeof m_addr);
    m_addr.ss_family = AF_INET;
    const KxInetSocketAddress* same = dynamic_cast<const KxInetSocketAddress*>(&other);
    if (same && other.GetDomain() == kDomainInet) {
        SetSpec(same->GetSpec());
        SetDomain(kDomainInet);
        m_addr = same->m_addr;
        m_host = same->m_host;
    }
}

KxInetSocketAddress::KxInetSocketAddress(const KxInetSocketAddress& other) = default;

bool KxInetSocketAddress::Parse()
{
    const std::string spec = GetSpec();
    // Example: inet:8080@localhost gives the port text 8080 (from index 5 up to the '@') and the
    // host localhost.
    if (spec.compare(0, 5, "inet:") != 0) {
        KX_IPC_DEBUG("InetSocketAddress::Parse(" << spec << ") failed - specifier 'inet:' was not found");
        SetDomain(kDomainNone);
        return false;
    }
    const size_t at = spec.find('@');
    if (at == std::string::npos) {
        KX_IPC_ERROR("inet parser (" << spec << ") failed - separator '@' was not found");
        SetDomain(kDomainNone);
        return false;
    }
    const std::string port = spec.substr(5, at - 5);
    if (!SetPort(port)) {
        KX_IPC_ERROR("inet parser (" << spec << ") failed - cannot get port from " << port);
        SetDomain(kDomainNone);
        return false;
    }
    const std::string host = spec.substr(at + 1);
    if (!SetHost(host, true)) {
        KX_IPC_ERROR("inet parser (" << spec << ") failed - cannot get host from " << host);
        SetDomain(kDomainNone);
        return false;
    }
    SetDomain(kDomainInet);
    return true;
}

bool KxInetSocketAddress::PortOf(const std::string& port, uint16_t& number)
{
    // The resolver reads a number as strtoul does, of any size, and keeps
    // its low 16 bits: 70000 would name port 4464.
    errno = 0;
    char* end = nullptr;
    const unsigned long numeric = strtoul(port.c_str(), &end, 10);
    // Only a port that strtoul reads whole is range-checked here. Both 70000 and -1 fail, since
    // strtoul wraps -1 to a huge value. A name such as http goes on to the resolver.
    if (!port.empty() && *end == '\0' && (errno == ERANGE || numeric > 65535)) {
        KX_IPC_ERROR("can`t resolve port number " << port << ": out of range");
        return false;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_ADDRCONFIG;
    AddrInfoList result;
    // A null host with AI_PASSIVE yields a wildcard address, of which only the port is used. An
    // empty port leaves both names null, which getaddrinfo rejects.
    const int code = getaddrinfo(nullptr, port.empty() ? nullptr : port.c_str(), &hints, &result.list);
    if (code != 0 || !result.list) {
        KX_IPC_ERROR("can`t resolve port number " << port << ": " << ResolverText(code));
        return false;
    }
    // The port lies at a different place in sockaddr_in6, so the family of the first result picks
    // the cast.
    const sockaddr* first = result.list->ai_addr;
    if (first->sa_family == AF_INET6)
        number = ntohs(reinterpret_cast<const sockaddr_in6*>(first)->sin6_port);
    else
        number = ntohs(reinterpret_cast<const sockaddr_in*>(first)->sin_port);
    return true;
}

bool KxInetSocketAddress::SetPort(const std::string& port)
{
    uint16_t number = 0;
    if (!PortOf(port, number))
        return false;
    // SetPortNumber stores network order, hence the htons.
    SetPortNumber(htons(number));
    return true;
}

bool KxInetSocketAddress::SetHost(const std::string& host, bool by_name)
{
    // Any whitespace character rejects the host before the resolver sees it.
    for (unsigned char c : host) {
        if (isspace(c)) {
            KX_IPC_ERROR("wrong host name '" << host << "'");
            return false;
        }
    }
    m_host = host;
    return Resolve(by_name);
}

bool KxInetSocketAddress::Resolve(bool by_name)
{
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = by_name ? AI_ADDRCONFIG : AI_NUMERICHOST;
    AddrInfoList result;
    // Service 0 makes the resolver fill in port zero. An empty host passes a null name, which
    // without AI_PASSIVE resolves to a loopback address.
    const int code = getaddrinfo(m_host.empty() ? nullptr : m_host.c_str(), "0", &hints, &result.list);
    if (code != 0 || !result.list) {
        KX_IPC_ERROR("resolve (" << m_host << ") failed: " << ResolverText(code));
        return false;
    }
    // The port is read in the old family's layout before the storage is overwritten, then written
    // back in the new one. So inet:8080@host keeps 8080 even when the result is IPv6, while a
    // numeric-only resolve leaves port 0.
    const uint16_t port = by_name ? GetPortNumber() : 0;
    const addrinfo* first = result.list;
    memset(&m_addr, 0, sizeof m_addr);
    // Only the first entry of the result list is kept.
    memcpy(&m_addr, first->ai_addr, first->ai_addrlen);
    SetPortNumber(port);
    KX_IPC_DEBUG("InetSocket::Resolve(" << m_host << ") done to " << EndpointText());
    return true;
}

const std::string& KxInetSocketAddress::GetHost() const { return m_host; }

int KxInetSocketAddress::GetFamily() const { return m_addr.ss_family; }

// Returns the port in network order; callers that want the number apply ntohs, as EndpointText
// does.
uint16_t KxInetSocketAddress::GetPortNumber() const
{
    if (m_addr.ss_family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6*>(&m_addr)->sin6_port;
    return reinterpret_cast<const sockaddr_in*>(&m_addr)->sin_port;
}

void KxInetSocketAddress::SetPortNumber(uint16_t port_in_network_order)
{
    if (m_addr.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&m_addr)->sin6_port = port_in_network_order;
    else
        reinterpret_cast<sockaddr_in*>(&m_addr)->sin_port = port_in_network_order;
}

std::string KxInetSocketAddress::EndpointText() const
{
    char text[INET6_ADDRSTRLEN] = "";
    const unsigned port = ntohs(GetPortNumber());
    if (m_addr.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&m_addr)->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(port);
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&m_addr)->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

void KxInetSocketAddress::Assemble() { SetSpec("inet:" + EndpointText()); }

std::string KxInetSocketAddress::AsString() const { return GetSpec(); }

// The length that goes with GetSocketAddress to bind, matching the stored family.
socklen_t KxInetSocketAddress::Size() const
{
    return m_addr.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

boost::shared_ptr<KxIpcAddress> KxInetSocketAddress::Clone() const
{
    return boost::shared_ptr<KxIpcAddress>(new KxInetSocketAddress(*this));
}

// Copies at most the size of the family's structure and never more than length bytes. A null
// address or another family leaves a zeroed IPv4 address. The domain becomes inet in every case.
void KxInetSocketAddress::TakeOver(const sockaddr* address, socklen_t length)
{
    memset(&m_addr, 0, sizeof m_addr);
    m_addr.ss_family = AF_INET;
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        const size_t wanted = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        memcpy(&m_addr, address, length < wanted ? length : wanted);
    }
    SetDomain(kDomainInet);
}

const sockaddr* KxInetSocketAddress::GetSocketAddress() const { return reinterpret_cast<const sockaddr*>(&m_addr); }

} // namespace ipc
} // namespace kavex
