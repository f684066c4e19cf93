#ifndef KAVEX_IPC_KX_AGENT_STATUS_CLIENT_H
#define KAVEX_IPC_KX_AGENT_STATUS_CLIENT_H

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// 0x2011: reads the agent's state and status code; the request is the
// message id alone.
class KxAgentStatusClient : public kavex::ipc::KxClientProtocol {
public:
    static const int32_t kId = 0x2011;

    KxAgentStatusClient();

    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override;
    int32_t GetID() const override;
    bool BuildRequest(kavex::ipc::KxPDU* request) override;
    bool ParseResponse(kavex::ipc::KxPDU* response) override;

    int32_t GetAgentStatus() const;
    int32_t GetAgentStatusCode() const;
    int32_t GetResponseCode() const;

private:
    int32_t m_code = 0;
    int32_t m_state = 0;
    int32_t m_status_code = 0;
};

} // namespace relvo
} // namespace kavex

#endif
