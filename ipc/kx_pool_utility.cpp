/*
 * Makes the connections a pool works with. On the client side it tries the pool's addresses in
 * order, each with the pool's attempt count and connect timeout, and returns the first connection
 * that connects and that the pool's handler accepts. On the server side it accepts one connection
 * on a listening endpoint and puts it to the same handler. Both pause through the pool before each
 * try. An error on an address other than the last is logged and the next address is tried.
 */
#include "ipc/kx_pool_utility.h"

#include <stdexcept>

#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_session_pool_manager.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxException;

boost::shared_ptr<KxIPC> KxPoolUtility::CreateClientConnection(KxSessionPoolManager* pool)
{
    if (!pool) {
        KX_IPC_FATAL("Pool::CreateClientConnection - null reference to a manager");
        throw kavex::base::KxParameterError("CreateClientConnection", "PoolManager", "null");
    }
    // A copy: the list may be rewritten by a re-open while this connects.
    const KxAddressList addresses = pool->GetAddresses();
    // Example: with addresses A and B, where A fails every attempt, A's error is logged and B is
    // tried; if B fails too, B's error reaches the caller.
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string& spec = addresses[i];
        const bool last = i + 1 == addresses.size();
        try {
            boost::shared_ptr<KxIPC> connection = pool->GetFactory().CreateIPC("", spec);
            if (!connection) {
                KX_IPC_DEBUG("Pool::CreateClientConnection - cannot create connection to " << spec);
                continue;
            }
            const int attempts = pool->GetConnectAttempts();
            // Each retry reuses the same connection object. An attempt count of zero or less still
            // gives one try, because the first failure already meets the limit.
            for (int attempt = 1;; ++attempt) {
                try {
                    pool->Pause();
                    KX_IPC_DEBUG("call connect to " << connection->AsString() << "...");
                    if (!connection->Connect(pool->GetConnectTimeout(), pool))
                        throw KxException("CreateClientConnection - cannot establish a " + connection->AsString());
                    KxIfConnectionHandler* handler = pool->GetHandler();
                    // A refusal closes the connection and counts as a failed attempt, so it is
                    // retried like a failed connect.
                    if (handler && !handler->OnNewConnection(connection)) {
                        connection->Close();
                        throw KxException("CreateClientConnection - a new connection " + connection->AsString() +
                                          " was not accepted by session manager");
                    }
                    KX_IPC_INFO("Pool::CreateClientConnection - an established " << connection->AsString());
                    return connection;
                } catch (const std::exception& e) {
                    // Only the last attempt's message survives, wrapped with the address.
                    if (attempt >= attempts)
                        throw std::logic_error("attempt to create connection to " + spec + " failed: " + e.what());
                }
            }
        } catch (const std::exception& e) {
            // The last address's error is rethrown as it was caught.
            if (last)
                throw;
            KX_IPC_DEBUG("Pool::CreateClientConnection - cannot create connection to " << spec << " because "
                                                                                       << e.what());
        }
    }
    // Reached when the list is empty, or when the factory gave no connection for the last address
    // and every earlier address failed.
    return boost::shared_ptr<KxIPC>();
}

boost::shared_ptr<KxIPC> KxPoolUtility::CreateServerConnection(KxSessionPoolManager* pool,
                                                               boost::shared_ptr<KxIPC> listening)
{
    if (!pool) {
        KX_IPC_FATAL("Pool::CreateServerConnection - null reference to a manager");
        throw kavex::base::KxParameterError("CreateServerConnection", "PoolManager", "null");
    }
    if (!listening) {
        KX_IPC_DEBUG("Pool::CreateServerConnection - null reference to a listening connection");
        throw kavex::base::KxParameterError("CreateServerConnection", "ListeningConnection", "null");
    }
    try {
        pool->Pause();
        KX_IPC_DEBUG("Pool::CreateServerConnection - ready to accept connection at " << listening->AsString());
        // A null result skips the handler and is returned to the caller as it is.
        boost::shared_ptr<KxIPC> accepted = listening->Accept(pool->GetListenBacklog(), pool->GetAcceptTimeout());
        KxIfConnectionHandler* handler = pool->GetHandler();
        if (accepted && handler && !handler->OnNewConnection(accepted)) {
            accepted->Close();
            throw KxException("new connection was not accepted by session manager");
        }
        KX_IPC_DEBUG("Pool::CreateServerConnection - an accepted " << (accepted ? accepted->AsString() : ""));
        return accepted;
    } catch (const std::exception& e) {
        KX_IPC_DEBUG("Pool::CreateServerConnection - cannot accept a connection at " << listening->AsString()
                                                                                     << " because " << e.what());
        throw;
    }
}

} // namespace ipc
} // namespace kavex
