/*
 * Sends the application fields shared by agent messages, then the address the agent pushes events
 * to.
 */
#include "ipc/kx_subscribe_client.h"

namespace kavex {
namespace relvo {

KxSubscribeClient::KxSubscribeClient(unsigned app, std::string name, std::string address, unsigned pid)
    : KxAgentAppMessage(kId, "SubscribeClient", app, std::move(name), OwnPidIfZero(pid)), m_address(std::move(address))
{
}

bool KxSubscribeClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    return AddApplication(request) && request->AddString(m_address);
}

} // namespace relvo
} // namespace kavex
