#include "ipc/kx_config_store_client.h"

#include "ipc/kx_agent_reply.h"
#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace relvo {

KxConfigStoreClient::KxConfigStoreClient(unsigned app, std::string name, unsigned pid,
                                         const std::map<std::string, std::string>& params)
    : m_app(app), m_name(std::move(name)), m_pid(detail::OwnPidIfZero(pid)), m_params(params)
{
}

KxConfigStoreClient::KxConfigStoreClient(unsigned app, std::string name, unsigned pid)
    : m_app(app), m_name(std::move(name)), m_pid(detail::OwnPidIfZero(pid))
{
}

kavex::ipc::KxPDU* KxConfigStoreClient::CreatePDU() { return new kavex::ipc::KxDdpUnit; }
bool KxConfigStoreClient::IsComplete() const { return true; }
int32_t KxConfigStoreClient::GetID() const { return kId; }

bool KxConfigStoreClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    if (!request->AddInt32(m_app) || !request->AddString(m_name) || !request->AddInt32(m_pid) ||
        !request->AddInt32(static_cast<uint32_t>(m_params.size())))
        return false;
    for (const auto& entry : m_params)
        if (!request->AddString(entry.first) || !request->AddString(entry.second))
            return false;
    return true;
}

bool KxConfigStoreClient::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        detail::ReadReplyHeader(response, m_code, "ConfigStoreClient::invalid response type ->",
                                "ConfigStoreClient::ParseResponse - invalid response code");
        return true;
    } catch (const std::exception& e) {
        detail::LogParseFailure(e);
        throw;
    }
}

int32_t KxConfigStoreClient::GetResponseCode() const { return m_code; }

} // namespace relvo
} // namespace kavex
