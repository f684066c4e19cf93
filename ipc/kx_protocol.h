#ifndef KAVEX_IPC_KX_PROTOCOL_H
#define KAVEX_IPC_KX_PROTOCOL_H

#include <cstdint>

#include "ipc/kx_pdu.h"

namespace kavex {
namespace ipc {

// A message: knows its id and the units its fields travel in. On the wire a
// message is its id (4 bytes, big-endian; none for id 0), the request fields,
// then the reply fields; nothing else frames it.
class KxProtocol {
public:
    virtual ~KxProtocol() {}
    // A new unit owned by the caller.
    virtual KxPDU* CreatePDU() = 0;
    virtual bool IsComplete() const = 0;
    virtual int32_t GetID() const = 0;
};

// The client half of a message: writes the request and reads the reply.
class KxClientProtocol : public KxProtocol {
public:
    virtual bool BuildRequest(KxPDU* request) = 0;
    virtual bool ParseResponse(KxPDU* response) = 0;
    virtual bool IsErrorOnServer() { return false; }
};

} // namespace ipc
} // namespace kavex

#endif
