#ifndef KAVEX_IPC_KX_SERVER_MESSAGE_H
#define KAVEX_IPC_KX_SERVER_MESSAGE_H

#include "ipc/kx_server_protocol.h"

namespace kavex {
namespace ipc {

// What every serving half of this library shares: a fixed id, one request
// and one reply per exchange, units of the library's codec.
class KxServerMessage : public KxServerProtocol {
public:
    KxPDU* CreatePDU() override;
    bool IsComplete() const override { return true; }
    int32_t GetID() const override { return m_id; }

protected:
    explicit KxServerMessage(int32_t id) : m_id(id) {}

    // The descriptor of the connection the request is read from, -1 without one.
    static int Descriptor(KxPDU* request);

private:
    int32_t m_id;
};

} // namespace ipc
} // namespace kavex

#endif
