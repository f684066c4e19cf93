#ifndef KAVEX_IPC_KX_SUBSCRIBE_CLIENT_H
#define KAVEX_IPC_KX_SUBSCRIBE_CLIENT_H

#include <string>

#include "ipc/kx_agent_message.h"

namespace kavex {
namespace relvo {

// 0x2010: registers the address on which the agent pushes events for one
// application.
class KxSubscribeClient : public KxAgentAppMessage {
public:
    static const int32_t kId = 0x2010;

    KxSubscribeClient(unsigned app, std::string name, std::string address, unsigned pid);

    bool BuildRequest(kavex::ipc::KxPDU* request) override;

private:
    std::string m_address;
};

} // namespace relvo
} // namespace kavex

#endif
