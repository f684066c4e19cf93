/*
 * Client half of message 0x200e. The request is the application, then an entry count, then each
 * key and value in the map's key order.
 */
#include "ipc/kx_config_store_client.h"

namespace kavex {
namespace relvo {

KxConfigStoreClient::KxConfigStoreClient(unsigned app, std::string name, unsigned pid,
                                         const std::map<std::string, std::string>& params)
    : KxAgentAppMessage(kId, "ConfigStoreClient", app, std::move(name), OwnPidIfZero(pid)), m_params(params)
{
}

// Without a map the request carries a count of 0.
KxConfigStoreClient::KxConfigStoreClient(unsigned app, std::string name, unsigned pid)
    : KxAgentAppMessage(kId, "ConfigStoreClient", app, std::move(name), OwnPidIfZero(pid))
{
}

bool KxConfigStoreClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    // A write that fails stops the build with false; bytes already added stay in the request.
    if (!AddApplication(request) || !request->AddInt32(static_cast<uint32_t>(m_params.size())))
        return false;
    for (const auto& entry : m_params)
        if (!request->AddString(entry.first) || !request->AddString(entry.second))
            return false;
    return true;
}

} // namespace relvo
} // namespace kavex
