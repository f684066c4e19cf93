#ifndef KAVEX_IPC_KX_CONFIG_CLIENT_H
#define KAVEX_IPC_KX_CONFIG_CLIENT_H

#include <map>
#include <string>

#include "ipc/kx_agent_message.h"

namespace kavex {
namespace relvo {

// 0x2003: reads the configuration map of one application from the agent.
class KxConfigClient : public KxAgentAppMessage {
public:
    static const int32_t kId = 0x2003;

    // pid is sent as given, 0 included.
    KxConfigClient(unsigned app, std::string name, unsigned pid, bool kind3);

    bool BuildRequest(kavex::ipc::KxPDU* request) override;

    const std::map<std::string, std::string>& GetParams() const;
    std::string GetValue(const std::string& name);

protected:
    void ParseBody(kavex::ipc::KxPDU* response) override;

private:
    bool m_kind3;
    std::map<std::string, std::string> m_params;
};

} // namespace relvo
} // namespace kavex

#endif
