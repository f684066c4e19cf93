/*
 * Supplies the codec unit that server messages share, and finds the descriptor of the connection a
 * request came on.
 */
#include "ipc/kx_server_message.h"

#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace ipc {

KxPDU* KxServerMessage::CreatePDU() { return new KxDdpUnit; }

int KxServerMessage::Descriptor(KxPDU* request)
{
    boost::shared_ptr<KxIPC> transport = request->GetTransport();
    return transport ? transport->GetFileHandle() : -1;
}

} // namespace ipc
} // namespace kavex
