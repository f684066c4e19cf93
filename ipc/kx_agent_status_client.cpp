/*
 * Client half of message 0x2011: it sends no body and reads two 32-bit values, which the getters
 * return afterwards.
 */
#include "ipc/kx_agent_status_client.h"

namespace kavex {
namespace relvo {

KxAgentStatusClient::KxAgentStatusClient() : KxAgentMessage(kId, "AgentStatusClient") {}

bool KxAgentStatusClient::BuildRequest(kavex::ipc::KxPDU*) { return true; }

// Wire order matters here: the state comes first, then the status code.
void KxAgentStatusClient::ParseBody(kavex::ipc::KxPDU* response)
{
    m_state = static_cast<int32_t>(response->GetInt32());
    m_status_code = static_cast<int32_t>(response->GetInt32());
}

int32_t KxAgentStatusClient::GetAgentStatus() const { return m_state; }
int32_t KxAgentStatusClient::GetAgentStatusCode() const { return m_status_code; }

} // namespace relvo
} // namespace kavex
