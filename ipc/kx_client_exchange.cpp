/*
 * Drives one client message over a connection. The message id goes out alone first. Build and
 * parse passes then repeat until the message reports itself complete, and the connection's end of
 * use is set afterwards.
 */
#include "ipc/kx_client_exchange.h"

#include <arpa/inet.h>
#include <memory>

#include "ipc/kx_ipc_error.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

bool ExecuteClientExchange(KxProtocol* protocol, const boost::shared_ptr<KxIPC>& connection,
                           const kavex::base::KxDeadline& deadline, unsigned freetime)
{
    KxClientProtocol* message = dynamic_cast<KxClientProtocol*>(protocol);
    if (!message)
        throw kavex::base::KxParameterError("ClientSession::process", "theProto");
    if (!connection)
        throw kavex::base::KxParameterError("ClientSession::_Execute", "connection", "null");

    const int32_t id = message->GetID();
    // Id 0 sends no id word; a nonzero id goes out as four bytes in network order.
    if (id != 0) {
        const uint32_t wire = htonl(static_cast<uint32_t>(id));
        try {
            connection->Send(boost::asio::const_buffer(&wire, sizeof wire), deadline.AsTimeout());
        } catch (const KxIpcErrorClosedByPeer& e) {
            KX_IPC_ERROR("error in sending client information: " << e.what());
            // A peer close while the id is being sent returns false without setting the
            // connection's end of use.
            return false;
        }
    }
    if (GetIpcLog()->isDebugEnabled())
        GetIpcLog()->forcedLog(log4cxx::Level::Debug, "KxClientSession::_Execute: deadline: " + deadline.AsString());

    // Both units share the connection and the same deadline, so all passes of the loop together
    // are bounded by it rather than each pass getting a new one.
    std::unique_ptr<KxPDU> request(message->CreatePDU());
    std::unique_ptr<KxPDU> response(message->CreatePDU());
    boost::shared_ptr<KxIPC> transport = connection;
    request->SetTransport(transport);
    response->SetTransport(transport);
    request->SetDeadline(deadline);
    response->SetDeadline(deadline);

    bool result = false;
    for (;;) {
        // Each pass starts from empty units; PostBuild sends what BuildRequest queued before the
        // response is parsed.
        request->Clear();
        response->Clear();
        const bool ok =
            message->BuildRequest(request.get()) && request->PostBuild() && message->ParseResponse(response.get());
        if (!ok) {
            if (GetIpcLog()->isErrorEnabled())
                GetIpcLog()->forcedLog(log4cxx::Level::Error, "protocol error over " + connection->AsString());
            result = false;
            break;
        }
        if (message->IsComplete()) {
            result = true;
            break;
        }
    }
    // This is reached after success and after a protocol error; an exception skips it.
    connection->UsingEnd(freetime);
    return result;
}

} // namespace ipc
} // namespace kavex
