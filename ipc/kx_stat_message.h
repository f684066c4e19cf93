#ifndef KAVEX_IPC_KX_STAT_MESSAGE_H
#define KAVEX_IPC_KX_STAT_MESSAGE_H

#include "ipc/kx_protocol.h"
#include "ipc/kx_server_message.h"

namespace kavex {
namespace relvo {

// What the client halves of the statistics messages share: one exchange,
// units of the library's codec, a fixed id, and a reply that is one result
// code.
class KxStatClientMessage : public kavex::ipc::KxClientProtocol {
public:
    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override { return true; }
    int32_t GetID() const override { return m_id; }
    bool ParseResponse(kavex::ipc::KxPDU* response) override;

protected:
    // `name` starts the debug line about the reply. A message that
    // `refuses_failure` takes a result code of 0 for a protocol error; the
    // others accept the reply whatever its code and keep the outcome.
    KxStatClientMessage(int32_t id, const char* name, bool refuses_failure)
        : m_id(id), m_name(name), m_refuses_failure(refuses_failure)
    {
    }
    // The last reply's code was not 0.
    bool Succeeded() const { return m_succeeded; }

private:
    int32_t m_id;
    const char* m_name;
    bool m_refuses_failure;
    bool m_succeeded = false;
};

// The same for their server halves.
class KxStatServerMessage : public kavex::ipc::KxServerMessage {
protected:
    explicit KxStatServerMessage(int32_t id) : KxServerMessage(id) {}
};

} // namespace relvo
} // namespace kavex

#endif
