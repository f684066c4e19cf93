#ifndef KAVEX_IPC_KX_SUBSCRIBE_CLIENT_H
#define KAVEX_IPC_KX_SUBSCRIBE_CLIENT_H

#include <string>

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// 0x2010: registers the address on which the agent pushes events for one
// application.
class KxSubscribeClient : public kavex::ipc::KxClientProtocol {
public:
    static const int32_t kId = 0x2010;

    KxSubscribeClient(unsigned app, std::string name, std::string address, unsigned pid);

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
    std::string m_address;
};

} // namespace relvo
} // namespace kavex

#endif
