#ifndef KAVEX_IPC_KX_RIGHTS_CLIENT_H
#define KAVEX_IPC_KX_RIGHTS_CLIENT_H

#include <map>
#include <string>
#include <vector>

#include "ipc/kx_agent_message.h"

namespace kavex {
namespace relvo {

// 0x200f: asks the agent whether rights, by numeric id, are granted.
class KxRightsClient : public KxAgentAppMessage {
public:
    static const int32_t kId = 0x200f;

    KxRightsClient(unsigned app, std::string name, std::vector<unsigned> ids, unsigned pid);

    bool BuildRequest(kavex::ipc::KxPDU* request) override;

    const std::map<uint32_t, bool>& GetRights() const;
    bool HaveRight(unsigned id);

protected:
    void ParseBody(kavex::ipc::KxPDU* response) override;

private:
    std::map<uint32_t, bool> m_rights;
    std::vector<unsigned> m_ids;
};

} // namespace relvo
} // namespace kavex

#endif
