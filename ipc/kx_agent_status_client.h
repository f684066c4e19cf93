#ifndef KAVEX_IPC_KX_AGENT_STATUS_CLIENT_H
#define KAVEX_IPC_KX_AGENT_STATUS_CLIENT_H

#include "ipc/kx_agent_message.h"

namespace kavex {
namespace relvo {

// 0x2011: reads the agent's state and status code; the request is the
// message id alone.
class KxAgentStatusClient : public KxAgentMessage {
public:
    static const int32_t kId = 0x2011;

    KxAgentStatusClient();

    bool BuildRequest(kavex::ipc::KxPDU* request) override;

    int32_t GetAgentStatus() const;
    int32_t GetAgentStatusCode() const;

protected:
    void ParseBody(kavex::ipc::KxPDU* response) override;

private:
    int32_t m_state = 0;
    int32_t m_status_code = 0;
};

} // namespace relvo
} // namespace kavex

#endif
