#include "ipc/kx_config_client.h"

#include "ipc/kx_agent_reply.h"
#include "ipc/kx_ddp_unit.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxConfigClient::KxConfigClient(unsigned app, std::string name, unsigned pid, bool kind3)
    : m_app(app), m_name(std::move(name)), m_pid(pid), m_kind3(kind3)
{
}

kavex::ipc::KxPDU* KxConfigClient::CreatePDU() { return new kavex::ipc::KxDdpUnit; }
bool KxConfigClient::IsComplete() const { return true; }
int32_t KxConfigClient::GetID() const { return kId; }

bool KxConfigClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    return request->AddInt32(m_kind3 ? 3 : 1) && request->AddInt32(m_app) && request->AddString(m_name) &&
           request->AddInt32(m_pid);
}

bool KxConfigClient::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        detail::ReadReplyHeader(response, m_code, "ConfigClient::invalid response type ->",
                                "ConfigClient::ParseResponse - invalid response code");
        const uint32_t count = detail::ReadEntryCount(response, "ConfigClient::ParseResponse");
        for (uint32_t i = 0; i < count; ++i) {
            std::string key = response->GetString();
            std::string value = response->GetString();
            m_params[key] = value;
        }
        return true;
    } catch (const std::exception& e) {
        detail::LogParseFailure(e);
        throw;
    }
}

const std::map<std::string, std::string>& KxConfigClient::GetParams() const { return m_params; }

std::string KxConfigClient::GetValue(const std::string& name)
{
    auto it = m_params.find(name);
    if (it == m_params.end()) {
        KX_IPC_ERROR("ConfigClient::GetValue(" << name << ") - unknown parameter");
        throw kavex::base::KxException("ConfigClient::GetValue(" + name + ") error - unknown parameter");
    }
    if (it->second.empty()) {
        KX_IPC_ERROR("ConfigClient::GetValue(" << name << ") - undefined value");
        throw kavex::base::KxException("ConfigClient::GetValue(" + name + ") error - value doesn't defined");
    }
    return it->second;
}

int32_t KxConfigClient::GetResponseCode() const { return m_code; }

} // namespace relvo
} // namespace kavex
