/*
 * Holds a Unix-domain endpoint as a sockaddr_un plus an explicit path length, so Size gives the
 * kernel exactly the header plus the path bytes, and a path that begins with a zero byte is kept
 * whole. Parse turns a "local:" or "unix:" spec into the stored path, and Assemble writes it back
 * in "local:" form. TakeOver fills the endpoint from an address the kernel returned. GetFilename
 * caches the path on its first call.
 */
#include "ipc/kx_unix_socket_address.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <boost/system/system_error.hpp>

#include "utils/kx_log.h"
#include "utils/kx_errno.h"

namespace kavex {
namespace ipc {

namespace {

// Bytes before sun_path; Size adds the path length to it, so on Linux, where the offset is 2, a
// path "/tmp/s" gives 8.
const size_t kPathOffset = offsetof(sockaddr_un, sun_path);

} // namespace

// The spec is stored unparsed; the path stays empty until Parse.
KxUnixSocketAddress::KxUnixSocketAddress(const std::string& spec) : KxSocketAddress(spec, kDomainUnix), m_path_len(0)
{
    memset(&m_addr, 0, sizeof m_addr);
    m_addr.sun_family = AF_UNIX;
}

// Copies only a Unix-domain KxUnixSocketAddress; any other address yields an empty one of
// kDomainNone.
KxUnixSocketAddress::KxUnixSocketAddress(const KxIpcAddress& other)
    : KxSocketAddress(std::string(), kDomainNone), m_path_len(0)
{
    memset(&m_addr, 0, sizeof m_addr);
    m_addr.sun_family = AF_UNIX;
    const KxUnixSocketAddress* same = dynamic_cast<const KxUnixSocketAddress*>(&other);
    if (same && other.GetDomain() == kDomainUnix) {
        SetSpec(same->GetSpec());
        SetDomain(kDomainUnix);
        m_addr = same->m_addr;
        m_path_len = same->m_path_len;
    }
}

KxUnixSocketAddress::KxUnixSocketAddress(const KxUnixSocketAddress& other) = default;

bool KxUnixSocketAddress::Parse()
{
    const std::string& spec = GetSpec();
    size_t prefix = 0;
    // compare on a shorter spec compares only what exists, so "unix" fails; "unix:/run/a.sock"
    // gives prefix 5 and the path "/run/a.sock".
    if (spec.compare(0, 6, "local:") == 0)
        prefix = 6;
    else if (spec.compare(0, 5, "unix:") == 0)
        prefix = 5;
    else {
        KX_IPC_DEBUG("UnixSocketAddress::Parse(" << spec << ") failed - specifiers 'unix:' or 'local:' were not found");
        return false;
    }
    // If SetPath throws, the domain is left as it was.
    SetPath(spec.substr(prefix));
    SetDomain(kDomainUnix);
    return true;
}

void KxUnixSocketAddress::SetPath(const std::string& path)
{
    // kMaxPath is one byte less than sun_path, so a stored path always has a zero after it; the
    // memset clears what a longer earlier path left.
    if (path.size() > kMaxPath)
        throw boost::system::system_error(ENAMETOOLONG, boost::system::system_category());
    memset(m_addr.sun_path, 0, sizeof m_addr.sun_path);
    memcpy(m_addr.sun_path, path.data(), path.size());
    m_path_len = path.size();
}

// Uses m_path_len, not strlen, so leading or embedded zero bytes survive.
std::string KxUnixSocketAddress::GetPath() const { return std::string(m_addr.sun_path, m_path_len); }

void KxUnixSocketAddress::Assemble() { SetSpec("local:" + GetPath()); }

std::string KxUnixSocketAddress::AsString() const { return GetSpec(); }

socklen_t KxUnixSocketAddress::Size() const { return static_cast<socklen_t>(kPathOffset + m_path_len); }

boost::shared_ptr<KxIpcAddress> KxUnixSocketAddress::Clone() const
{
    return boost::shared_ptr<KxIpcAddress>(new KxUnixSocketAddress(*this));
}

void KxUnixSocketAddress::TakeOver(const sockaddr* address, socklen_t length)
{
    memset(&m_addr, 0, sizeof m_addr);
    m_addr.sun_family = AF_UNIX;
    m_path_len = 0;
    // A null, foreign or nameless address, such as an accepted client that never bound, leaves an
    // empty path but still sets the Unix domain.
    if (!address || length <= kPathOffset || address->sa_family != AF_UNIX) {
        SetDomain(kDomainUnix);
        return;
    }
    size_t len = length - kPathOffset;
    if (len > sizeof m_addr.sun_path)
        len = sizeof m_addr.sun_path;
    const char* path = reinterpret_cast<const sockaddr_un*>(address)->sun_path;
    // A named socket's address may carry its terminating zero; an abstract
    // one begins with a zero byte and is taken as it is.
    if (path[0] != '\0')
        len = strnlen(path, len);
    // Keeps room for the terminating zero: a 108-byte abstract name is cut to 107.
    if (len > kMaxPath)
        len = kMaxPath;
    memcpy(m_addr.sun_path, path, len);
    m_path_len = len;
    SetDomain(kDomainUnix);
}

const sockaddr* KxUnixSocketAddress::GetSocketAddress() const { return reinterpret_cast<const sockaddr*>(&m_addr); }

const std::string& KxUnixSocketAddress::GetFilename() const
{
    // The path is cached on the first call with a non-empty path; an empty path is read again on
    // each call.
    if (m_filename.empty())
        m_filename = GetPath();
    return m_filename;
}

} // namespace ipc
} // namespace kavex
