#ifndef KAVEX_IPC_KX_CONFIG_STORE_CLIENT_H
#define KAVEX_IPC_KX_CONFIG_STORE_CLIENT_H

#include <map>
#include <string>

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// 0x200e: stores a configuration map of one application at the agent.
class KxConfigStoreClient : public kavex::ipc::KxClientProtocol {
public:
    static const int32_t kId = 0x200e;

    KxConfigStoreClient(unsigned app, std::string name, unsigned pid,
                        const std::map<std::string, std::string>& params);
    KxConfigStoreClient(unsigned app, std::string name, unsigned pid);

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
    std::map<std::string, std::string> m_params;
};

} // namespace relvo
} // namespace kavex

#endif
