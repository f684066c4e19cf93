#ifndef KAVEX_IPC_KX_STAT_MESSAGE_H
#define KAVEX_IPC_KX_STAT_MESSAGE_H

#include "ipc/kx_protocol.h"
#include "ipc/kx_server_message.h"

namespace kavex {
namespace relvo {

// What the client halves of the statistics messages share: one exchange,
// units of the library's codec, a fixed id.
class KxStatClientMessage : public kavex::ipc::KxClientProtocol {
public:
    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override { return true; }
    int32_t GetID() const override { return m_id; }

protected:
    explicit KxStatClientMessage(int32_t id) : m_id(id) {}

private:
    int32_t m_id;
};

// The same for their server halves.
class KxStatServerMessage : public kavex::ipc::KxServerMessage {
protected:
    explicit KxStatServerMessage(int32_t id) : KxServerMessage(id) {}
};

} // namespace relvo
} // namespace kavex

#endif
