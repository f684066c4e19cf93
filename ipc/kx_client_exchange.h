#ifndef KAVEX_IPC_KX_CLIENT_EXCHANGE_H
#define KAVEX_IPC_KX_CLIENT_EXCHANGE_H

#include <boost/shared_ptr.hpp>

#include "ipc/kx_ipc.h"
#include "ipc/kx_protocol.h"
#include "utils/kx_time.h"

namespace kavex {
namespace ipc {

// Runs one client message on one connection held exclusively by the caller:
// sends the id, then for each pass the request, and reads the reply, until
// the message is complete. Afterwards the connection's end of use is set to
// freetime seconds from now. Returns false on a protocol error (a message
// operation answered false); other failures are exceptions, after which the
// connection must not be reused.
bool ExecuteClientExchange(KxProtocol* protocol, const boost::shared_ptr<KxIPC>& connection,
                           const kavex::base::KxDeadline& deadline, unsigned freetime);

} // namespace ipc
} // namespace kavex

#endif
