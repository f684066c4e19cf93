/*
 * Sends the application and a list of right ids to the agent, and keeps a map from id to granted
 * flag built from the reply. HaveRight answers from that map after the exchange.
 */
#include "ipc/kx_rights_client.h"

#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxRightsClient::KxRightsClient(unsigned app, std::string name, std::vector<unsigned> ids, unsigned pid)
    : KxAgentAppMessage(kId, "RightsClient", app, std::move(name), OwnPidIfZero(pid)), m_ids(std::move(ids))
{
}

bool KxRightsClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    // The request is laid out as the application fields, then the id count as a 32-bit integer,
    // then each id. Any failed add stops the build.
    if (!AddApplication(request) || !request->AddInt32(static_cast<uint32_t>(m_ids.size())))
        return false;
    for (unsigned id : m_ids)
        if (!request->AddInt32(id))
            return false;
    return true;
}

void KxRightsClient::ParseBody(kavex::ipc::KxPDU* response)
{
    const uint32_t count = ReadEntryCount(response);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = response->GetInt32();
        // A repeated id in the reply overwrites the earlier flag.
        m_rights[id] = response->GetBool();
    }
}

const std::map<uint32_t, bool>& KxRightsClient::GetRights() const { return m_rights; }

bool KxRightsClient::HaveRight(unsigned id)
{
    auto it = m_rights.find(id);
    // An id missing from the map is an error, not a refusal: it throws rather than answering
    // false. This also happens before any reply was parsed.
    if (it == m_rights.end()) {
        const std::string text = "RightsClient::HaveRight(" + std::to_string(id) + ") - unknown right id";
        KX_IPC_ERROR(text);
        throw kavex::base::KxException(text);
    }
    return it->second;
}

} // namespace relvo
} // namespace kavex
