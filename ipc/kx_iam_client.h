#ifndef KAVEX_IPC_KX_IAM_CLIENT_H
#define KAVEX_IPC_KX_IAM_CLIENT_H

#include <string>

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// 0x2012: announces a running application instance to the agent.
class KxIAmClient : public kavex::ipc::KxClientProtocol {
public:
    static const int32_t kId = 0x2012;

    KxIAmClient(unsigned app, const std::string& name, const std::string& user, const std::string& command_line,
                unsigned pid);

    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override;
    int32_t GetID() const override;
    bool BuildRequest(kavex::ipc::KxPDU* request) override;
    bool ParseResponse(kavex::ipc::KxPDU* response) override;

    int32_t GetResponseCode() const;

private:
    int32_t m_code = 0;
    uint32_t m_app;
    std::string m_name;
    uint32_t m_pid;
    std::string m_user;
    std::string m_command_line;
};

} // namespace relvo
} // namespace kavex

#endif
