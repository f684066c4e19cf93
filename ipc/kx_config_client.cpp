/*
 * Client half of message 0x2003. The request carries kind 3 or 1 and the application; the reply is
 * a list of string pairs kept in m_params for lookup.
 */
#include "ipc/kx_config_client.h"

#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxConfigClient::KxConfigClient(unsigned app, std::string name, unsigned pid, bool kind3)
    : KxAgentAppMessage(kId, "ConfigClient", app, std::move(name), pid), m_kind3(kind3)
{
}

bool KxConfigClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    return request->AddInt32(m_kind3 ? 3 : 1) && AddApplication(request);
}

void KxConfigClient::ParseBody(kavex::ipc::KxPDU* response)
{
    const uint32_t count = ReadEntryCount(response);
    for (uint32_t i = 0; i < count; ++i) {
        // The key is read into a local first, so it is always taken from the stream before its
        // value; a repeated key keeps its last value.
        std::string key = response->GetString();
        m_params[key] = response->GetString();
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
    // An empty value counts as undefined and throws like an unknown name.
    if (it->second.empty()) {
        KX_IPC_ERROR("ConfigClient::GetValue(" << name << ") - undefined value");
        throw kavex::base::KxException("ConfigClient::GetValue(" + name + ") error - value doesn't defined");
    }
    return it->second;
}

} // namespace relvo
} // namespace kavex
