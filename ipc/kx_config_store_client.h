#ifndef KAVEX_IPC_KX_CONFIG_STORE_CLIENT_H
#define KAVEX_IPC_KX_CONFIG_STORE_CLIENT_H

#include <map>
#include <string>

#include "ipc/kx_agent_message.h"

namespace kavex {
namespace relvo {

// 0x200e: stores a configuration map of one application at the agent.
class KxConfigStoreClient : public KxAgentAppMessage {
public:
    static const int32_t kId = 0x200e;

    KxConfigStoreClient(unsigned app, std::string name, unsigned pid, const std::map<std::string, std::string>& params);
    KxConfigStoreClient(unsigned app, std::string name, unsigned pid);

    bool BuildRequest(kavex::ipc::KxPDU* request) override;

private:
    std::map<std::string, std::string> m_params;
};

} // namespace relvo
} // namespace kavex

#endif
