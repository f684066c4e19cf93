#ifndef KAVEX_IPC_KX_CONFIG_CLIENT_H
#define KAVEX_IPC_KX_CONFIG_CLIENT_H

#include <map>
#include <string>

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// 0x2003: reads the configuration map of one application from the agent.
class KxConfigClient : public kavex::ipc::KxClientProtocol {
public:
    static const int32_t kId = 0x2003;

    KxConfigClient(unsigned app, std::string name, unsigned pid, bool kind3);

    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override;
    int32_t GetID() const override;
    bool BuildRequest(kavex::ipc::KxPDU* request) override;
    bool ParseResponse(kavex::ipc::KxPDU* response) override;

    const std::map<std::string, std::string>& GetParams() const;
    std::string GetValue(const std::string& name);
    int32_t GetResponseCode() const;

private:
    int32_t m_code = 0;
    uint32_t m_app;
    std::string m_name;
    uint32_t m_pid;
    bool m_kind3;
    std::map<std::string, std::string> m_params;
};

} // namespace relvo
} // namespace kavex

#endif
