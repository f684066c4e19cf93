#include "ipc/kx_agent_status_client.h"

#include "ipc/kx_agent_reply.h"
#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace relvo {

KxAgentStatusClient::KxAgentStatusClient() {}

kavex::ipc::KxPDU* KxAgentStatusClient::CreatePDU() { return new kavex::ipc::KxDdpUnit; }
bool KxAgentStatusClient::IsComplete() const { return true; }
int32_t KxAgentStatusClient::GetID() const { return kId; }

bool KxAgentStatusClient::BuildRequest(kavex::ipc::KxPDU*) { return true; }

bool KxAgentStatusClient::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        detail::ReadReplyHeader(response, m_code, "AgentStatusClient::invalid response type ->",
                                "AgentStatusClient::ParseResponse - invalid response code");
        m_state = static_cast<int32_t>(response->GetInt32());
        m_status_code = static_cast<int32_t>(response->GetInt32());
        return true;
    } catch (const std::exception& e) {
        detail::LogParseFailure(e);
        throw;
    }
}

int32_t KxAgentStatusClient::GetAgentStatus() const { return m_state; }
int32_t KxAgentStatusClient::GetAgentStatusCode() const { return m_status_code; }
int32_t KxAgentStatusClient::GetResponseCode() const { return m_code; }

} // namespace relvo
} // namespace kavex
