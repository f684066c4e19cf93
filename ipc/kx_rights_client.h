#ifndef KAVEX_IPC_KX_RIGHTS_CLIENT_H
#define KAVEX_IPC_KX_RIGHTS_CLIENT_H

#include <map>
#include <string>
#include <vector>

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// 0x200f: asks the agent whether rights, by numeric id, are granted.
class KxRightsClient : public kavex::ipc::KxClientProtocol {
public:
    static const int32_t kId = 0x200f;

    KxRightsClient(unsigned app, std::string name, std::vector<unsigned> ids, unsigned pid);

    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override;
    int32_t GetID() const override;
    bool BuildRequest(kavex::ipc::KxPDU* request) override;
    bool ParseResponse(kavex::ipc::KxPDU* response) override;

    const std::map<uint32_t, bool>& GetRights() const;
    bool HaveRight(unsigned id);
    int32_t GetResponseCode() const;

private:
    int32_t m_code = 0;
    uint32_t m_app;
    std::string m_name;
    uint32_t m_pid;
    std::map<uint32_t, bool> m_rights;
    std::vector<unsigned> m_ids;
};

} // namespace relvo
} // namespace kavex

#endif
