#ifndef KAVEX_IPC_KX_SERVER_PROTOCOL_H
#define KAVEX_IPC_KX_SERVER_PROTOCOL_H

#include "ipc/kx_protocol.h"

namespace kavex {
namespace ipc {

// The server half of a message: reads the request from the first unit and
// writes the reply into the second.
class KxServerProtocol : public KxProtocol {
public:
    virtual bool BuildResponse(KxPDU* request, KxPDU* response) = 0;
};

} // namespace ipc
} // namespace kavex

#endif
