#ifndef KAVEX_IPC_KX_IAM_CLIENT_H
#define KAVEX_IPC_KX_IAM_CLIENT_H

#include <string>

#include "ipc/kx_agent_message.h"

namespace kavex {
namespace relvo {

// 0x2012: announces a running application instance to the agent.
class KxIAmClient : public KxAgentAppMessage {
public:
    static const int32_t kId = 0x2012;

    KxIAmClient(unsigned app, const std::string& name, const std::string& user, const std::string& command_line,
                unsigned pid);

    bool BuildRequest(kavex::ipc::KxPDU* request) override;

private:
    std::string m_user;
    std::string m_command_line;
};

} // namespace relvo
} // namespace kavex

#endif
