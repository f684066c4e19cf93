/*
 * Implements Unix-domain stream sockets on top of KxSocket. As a server, Create binds the local
 * path with the socket narrowed to 0700, widens the file to m_mode and marks it owned, so that
 * Close and the destructor unlink it. When bind fails, IsStalled makes a probe connection: a path
 * nobody answers on that holds a socket file of our effective uid is unlinked and bound again, and
 * any other path is refused. As a client, Connect can check the server's credentials, depending on
 * a process-wide flag that each socket copies when it is constructed.
 */
#include "ipc/kx_unix_socket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ipc/kx_unix_socket_address.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"
#include "utils/kx_errno.h"

namespace kavex {
namespace ipc {

using kavex::base::KxSystemError;

namespace {

// A left-over socket file may only be removed when it really is a socket and
// belongs to us: anything else at that path is somebody's file.
bool IsOwnSocketFile(const std::string& path)
{
    // lstat, not stat, so a symlink at the path is judged as itself and never counts as a socket,
    // whatever it points to.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

// Process-wide default, read only by the constructor: flipping it later changes sockets made
// afterwards, not existing ones; atomic so any thread may set it.
std::atomic<bool> server_peer_check{false};

} // namespace

void KxUnixSocket::SetServerPeerCheck(bool on) { server_peer_check = on; }

bool KxUnixSocket::GetServerPeerCheck() { return server_peer_check; }

KxUnixSocket::KxUnixSocket(const boost::shared_ptr<io_service_runner_t>& runner)
    : KxSocket(runner), m_check_server_peer(server_peer_check)
{
}

bool KxUnixSocket::Connect(const kavex::base::KxTimeout& timeout, KxSessionPoolManager* pool)
{
    // The peer check runs only after a successful base connect; a false return is passed on
    // unchecked.
    if (!KxSocket::Connect(timeout, pool))
        return false;
    if (m_check_server_peer)
        CheckServerPeer();
    return true;
}

void KxUnixSocket::CheckServerPeer()
{
    // Prefilled with uid -1, so a record the call did not fill could never pass as root (0).
    ucred cred = {0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
    socklen_t length = sizeof cred;
    // For a connected Unix stream socket, SO_PEERCRED gives the credentials the server had when it
    // set its socket listening.
    if (::getsockopt(GetFileHandle(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        const int error = errno;
        KX_IPC_ERROR("unix-socket connect " << AsString()
                                            << " - cannot learn who the server is: " << kavex::base::ErrnoText(error));
        // Closed before throwing, so the caller is never left holding a connection to a refused
        // server.
        Close();
        throw KxSystemError("UnixSocket::Connect - cannot learn who the server is", error);
    }
    // Example: running as uid 1000, a server of uid 0 or 1000 passes, while one of uid 1001 is
    // closed and reported with EACCES.
    if (cred.uid == 0 || cred.uid == ::geteuid())
        return;
    KX_IPC_ERROR("unix-socket connect " << AsString() << " - the server runs as uid " << cred.uid << " (pid "
                                        << cred.pid << "), neither root nor our user: connection refused");
    Close();
    throw KxSystemError("UnixSocket::Connect - the server runs as uid " + std::to_string(cred.uid) +
                            ", neither root nor our user",
                        EACCES);
}

// Unlinks the socket file only if this object bound it; the non-virtual CloseImpl is used here,
// not Close.
KxUnixSocket::~KxUnixSocket() { CloseImpl(); }

// Takes effect at the next Create, through ChMod after a successful bind.
void KxUnixSocket::SetMode(unsigned mode) { m_mode = mode; }

bool KxUnixSocket::BindLocal()
{
    // Precondition: the local address is a KxUnixSocketAddress, since the cast result is
    // dereferenced unchecked; Create only calls this after checking that.
    boost::shared_ptr<KxUnixSocketAddress> local = boost::dynamic_pointer_cast<KxUnixSocketAddress>(GetLocalAddress());
    // The file is created private and opened up to its mode afterwards, so it
    // is never reachable with wider rights than intended. Linux gives the file
    // the socket's own mode less the umask: the socket's is narrowed, not the
    // process umask, on which other threads may be creating files meanwhile.
    if (::fchmod(GetFileHandle(), 0700) != 0) {
        // The failure is only logged, and bind goes ahead with the socket's current mode.
        const int error = errno;
        KX_IPC_WARN("unix-socket create " << AsString()
                                          << " - cannot narrow the socket's mode: " << kavex::base::ErrnoText(error));
    }
    // Size passes the header plus the path bytes, not the whole sockaddr_un.
    return ::bind(GetFileHandle(), local->GetSocketAddress(), local->Size()) == 0;
}

bool KxUnixSocket::Create()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        throw KxSystemError("UnixSocket::Create", errno);
    try {
        // Until SetFileHandle succeeds the object does not hold fd, so it is closed here to avoid
        // leaking it.
        SetFileHandle(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // From here the object holds the descriptor: a KxSystemError closes it through Close, which
    // also unlinks an owned file.
    try {
        ApplyOptions();
        boost::shared_ptr<KxUnixSocketAddress> local =
            boost::dynamic_pointer_cast<KxUnixSocketAddress>(GetLocalAddress());
        // Only a server with a Unix local address binds; clients and other domains return true
        // with nothing bound.
        if (IsServer() && local && local->GetDomain() == kDomainUnix) {
            if (BindLocal()) {
                ChMod(m_mode);
                m_owner = true;
            } else {
                // errno is saved at once, because the probe and the logging may overwrite it;
                // every failure below reports this original bind error.
                const int bind_error = errno;
                // A path with a live listener is never touched.
                if (!IsStalled()) {
                    KX_IPC_ERROR("unix-socket create " << AsString() << " - somebody uses this socket");
                    throw KxSystemError("UnixSocket::Create", bind_error);
                }
                const std::string path = local->GetPath();
                if (!IsOwnSocketFile(path)) {
                    KX_IPC_ERROR("unix-socket create " << AsString() << " - '" << path
                                                       << "' is not a socket of this user and is left alone");
                    throw KxSystemError("UnixSocket::Create", bind_error);
                }
                // If the unlink or the second bind fails, the first bind error is still the one
                // thrown.
                if (::unlink(path.c_str()) != 0 || !BindLocal())
                    throw KxSystemError("UnixSocket::Create", bind_error);
                KX_IPC_WARN("UnixSocket::Create a listening " << AsString()
                                                              << " stalled socket has been removed and binded");
                // Here ownership is set before ChMod, so if ChMod throws, the Close in the catch
                // unlinks the file just bound.
                m_owner = true;
                ChMod(m_mode);
                return true;
            }
        }
        return true;
    } catch (const KxSystemError& e) {
        KX_IPC_ERROR("unix-socket create " << AsString() << " failed: " << e.what());
        Close();
        throw;
    }
}

bool KxUnixSocket::IsStalled()
{
    // A fresh socket on the same runner, given an empty local address and a clone of our local
    // address as its remote, so that it connects to the path we failed to bind.
    boost::shared_ptr<KxUnixSocket> probe(new KxUnixSocket(GetRunner()));
    // The probe only asks whether anybody listens, whoever that is.
    probe->m_check_server_peer = false;
    probe->SetLocalAddress(boost::shared_ptr<KxIpcAddress>(new KxUnixSocketAddress("")));
    boost::shared_ptr<KxIpcAddress> local = GetLocalAddress();
    probe->SetRemoteAddress(local ? local->Clone() : boost::shared_ptr<KxIpcAddress>());
    bool stale = false;
    try {
        // Three outcomes within 250 ms: a connect means somebody listens (not stale); a timeout
        // counts as in use; any other KxException, such as a refused connect, means stale. A false
        // return from Connect also counts as not stale.
        probe->Connect(kavex::base::KxTimeout(250, kavex::base::KxTimeout::Milliseconds), nullptr);
        KX_IPC_DEBUG("UnixSocket::IsStalled " << AsString() << " successfully connected so somebody uses this socket");
    } catch (const kavex::base::KxTimedOut& e) {
        KX_IPC_WARN("UnixSocket::IsStalled " << AsString() << " cannot connect to this socket (" << e.what()
                                             << ") - probably the socket is used");
    } catch (const kavex::base::KxException& e) {
        KX_IPC_INFO("UnixSocket::IsStalled " << AsString() << " stalled socket has been detected (" << e.what() << ")");
        stale = true;
    }
    // Reached on every outcome caught above; exceptions outside KxException propagate without this
    // close.
    probe->Close();
    return stale;
}

bool KxUnixSocket::ChMod(unsigned mode)
{
    boost::shared_ptr<KxUnixSocketAddress> local = boost::dynamic_pointer_cast<KxUnixSocketAddress>(GetLocalAddress());
    // The path comes from GetFilename, which caches it on first use.
    const std::string path = local ? local->GetFilename() : std::string();
    if (::chmod(path.c_str(), mode) != 0)
        throw KxSystemError("UnixSocket::ChMod ", errno);
    return true;
}

void KxUnixSocket::CloseImpl()
{
    boost::shared_ptr<KxUnixSocketAddress> local = boost::dynamic_pointer_cast<KxUnixSocketAddress>(GetLocalAddress());
    // Only the object that bound the file removes it; non-owners and non-Unix addresses do
    // nothing.
    if (!m_owner || !local)
        return;
    const std::string& path = local->GetFilename();
    if (::unlink(path.c_str()) == 0) {
        // Cleared only after a successful unlink, so Close followed by the destructor never
        // unlinks twice, while a failed unlink is tried again later.
        m_owner = false;
    } else {
        const int error = errno;
        KX_IPC_ERROR("unix-socket unlink(" << path << "): " << kavex::base::ErrnoText(error));
    }
}

void KxUnixSocket::Close()
{
    // The socket file is removed before the base class closes the descriptor.
    CloseImpl();
    KxSocket::Close();
}

boost::shared_ptr<KxIPC> KxUnixSocket::Clone() const
{
    boost::shared_ptr<KxUnixSocket> copy(new KxUnixSocket(GetRunner()));
    // The copy gets the same runner; FillClone fills in the rest of its state from this socket.
    FillClone(*copy);
    return copy;
}

boost::shared_ptr<KxIpcAddress> KxUnixSocket::NewEmptyAddress() const
{
    return boost::shared_ptr<KxIpcAddress>(new KxUnixSocketAddress(""));
}

} // namespace ipc
} // namespace kavex
