#include "ipc/kx_rights_client.h"

#include "ipc/kx_agent_reply.h"
#include "ipc/kx_ddp_unit.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxRightsClient::KxRightsClient(unsigned app, std::string name, std::vector<unsigned> ids, unsigned pid)
    : m_app(app), m_name(std::move(name)), m_pid(detail::OwnPidIfZero(pid)), m_ids(std::move(ids))
{
}

kavex::ipc::KxPDU* KxRightsClient::CreatePDU() { return new kavex::ipc::KxDdpUnit; }
bool KxRightsClient::IsComplete() const { return true; }
int32_t KxRightsClient::GetID() const { return kId; }

bool KxRightsClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    if (!request->AddInt32(m_app) || !request->AddString(m_name) || !request->AddInt32(m_pid) ||
        !request->AddInt32(static_cast<uint32_t>(m_ids.size())))
        return false;
    for (unsigned id : m_ids)
        if (!request->AddInt32(id))
            return false;
    return true;
}

bool KxRightsClient::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        detail::ReadReplyHeader(response, m_code, "RightsClient::invalid response type ->",
                                "RightsClient::ParseResponse - invalid response code");
        const uint32_t count = detail::ReadEntryCount(response, "RightsClient::ParseResponse");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = response->GetInt32();
            const bool granted = response->GetBool();
            m_rights[id] = granted;
        }
        return true;
    } catch (const std::exception& e) {
        detail::LogParseFailure(e);
        throw;
    }
}

const std::map<uint32_t, bool>& KxRightsClient::GetRights() const { return m_rights; }

bool KxRightsClient::HaveRight(unsigned id)
{
    auto it = m_rights.find(id);
    if (it == m_rights.end()) {
        const std::string text = "RightsClient::HaveRight(" + std::to_string(id) + ") - unknown right id";
        KX_IPC_ERROR(text);
        throw kavex::base::KxException(text);
    }
    return it->second;
}

int32_t KxRightsClient::GetResponseCode() const { return m_code; }

} // namespace relvo
} // namespace kavex
