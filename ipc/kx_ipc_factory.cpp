/*
 * Creates addresses from specs and connections from address pairs, all tied to the one runner made
 * in the constructor. The string and object overloads of CreateIPC feed the shared-pointer
 * overload. That overload checks the pair, picks the socket class by domain and fills in a missing
 * side. It turns a KxException into a logged null result.
 */
#include "ipc/kx_ipc_factory.h"

#include "ipc/kx_inet_socket.h"
#include "ipc/kx_inet_socket_address.h"
#include "ipc/kx_io_service_runner.h"
#include "ipc/kx_unix_socket.h"
#include "ipc/kx_unix_socket_address.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

// Creating the runner sets SIGPIPE to ignored, unless the program chose its own handling, and
// starts the io_service thread.
KxIpcFactory::KxIpcFactory() : m_runner(io_service_runner_t::create()) {}

const boost::shared_ptr<io_service_runner_t>& KxIpcFactory::GetRunner() const { return m_runner; }

boost::shared_ptr<KxIpcAddress> KxIpcFactory::CreateAddress(const std::string& spec) const
{
    // An empty spec or "*" means no address, the same text GetAddressAsString shows for a missing
    // one.
    if (spec.empty() || spec == GetAnyStr())
        return boost::shared_ptr<KxIpcAddress>();
    KX_IPC_DEBUG("CreateAddress: creating ipc address by spec=" << spec << " ...");
    // The unix form is tried first, so a spec that both classes would accept becomes a unix
    // address.
    boost::shared_ptr<KxIpcAddress> unix_address(new KxUnixSocketAddress(spec));
    if (unix_address->Parse())
        return unix_address;
    KX_IPC_DEBUG("CreateAddress:   this is not an unix address");
    boost::shared_ptr<KxIpcAddress> inet_address(new KxInetSocketAddress(spec));
    if (inet_address->Parse())
        return inet_address;
    KX_IPC_DEBUG("CreateAddress: this is not an inet address");
    return boost::shared_ptr<KxIpcAddress>();
}

boost::shared_ptr<KxIPC> KxIpcFactory::CreateIPC(const std::string& local, const std::string& remote) const
{
    KX_IPC_DEBUG("IPC factory: creating ipc by spec { local=" << local << ", remote=" << remote << " }");
    // A spec that parses as neither family also becomes null here, just like an empty one.
    boost::shared_ptr<KxIpcAddress> remote_address = CreateAddress(remote);
    boost::shared_ptr<KxIpcAddress> local_address = CreateAddress(local);
    return CreateIPC(local_address, remote_address);
}

boost::shared_ptr<KxIPC> KxIpcFactory::CreateIPC(const KxIpcAddress& local, const KxIpcAddress& remote) const
{
    KX_IPC_DEBUG("IPC factory: creating ipc by addr { local=" << local.AsString() << ", remote=" << remote.AsString()
                                                              << " }");
    // The connection is given the objects Clone returns, not the caller's references.
    return CreateIPC(local.Clone(), remote.Clone());
}

boost::shared_ptr<KxIPC> KxIpcFactory::CreateIPC(const boost::shared_ptr<KxIpcAddress>& local_in,
                                                 const boost::shared_ptr<KxIpcAddress>& remote_in) const
{
    try {
        boost::shared_ptr<KxIpcAddress> local = local_in;
        boost::shared_ptr<KxIpcAddress> remote = remote_in;
        if (!local && !remote)
            throw kavex::base::KxParameterError("local and remote addresses", "not defined");
        if (local && remote && local->GetDomain() != remote->GetDomain())
            throw kavex::base::KxException("local and remote address have different protocols families");
        KxIpcAddressDomain domain = kDomainNone;
        if (local)
            domain = local->GetDomain();
        // When only one side is given, its domain decides; when both are given, the check above
        // has already made them equal.
        if (remote)
            domain = remote->GetDomain();
        boost::shared_ptr<KxIPC> connection;
        if (domain == kDomainUnix) {
            connection.reset(new KxUnixSocket(m_runner));
            // A missing side gets an empty-spec address of the same family, so both addresses of
            // the returned connection are non-null. Example: an empty local with an inet remote
            // gives a KxInetSocket whose local address is KxInetSocketAddress("").
            if (!local)
                local.reset(new KxUnixSocketAddress(""));
            if (!remote)
                remote.reset(new KxUnixSocketAddress(""));
        } else if (domain == kDomainInet) {
            connection.reset(new KxInetSocket(m_runner));
            if (!local)
                local.reset(new KxInetSocketAddress(""));
            if (!remote)
                remote.reset(new KxInetSocketAddress(""));
        } else {
            throw kavex::base::KxException("Unknown address domain");
        }
        connection->SetLocalAddress(local);
        connection->SetRemoteAddress(remote);
        return connection;
    } catch (const kavex::base::KxException& e) {
        KX_IPC_ERROR("IPC factory: " << e.what());
        return boost::shared_ptr<KxIPC>();
    }
}

} // namespace ipc
} // namespace kavex
