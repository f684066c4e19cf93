#ifndef KAVEX_IPC_KX_POOL_UTILITY_H
#define KAVEX_IPC_KX_POOL_UTILITY_H

#include <boost/shared_ptr.hpp>

#include "ipc/kx_ipc.h"

namespace kavex {
namespace ipc {

class KxSessionPoolManager;

// The one place where a pool's connections are made: the first of the pool's
// addresses that connects wins.
class KxPoolUtility {
public:
    static boost::shared_ptr<KxIPC> CreateClientConnection(KxSessionPoolManager* pool);
    static boost::shared_ptr<KxIPC> CreateServerConnection(KxSessionPoolManager* pool,
                                                           boost::shared_ptr<KxIPC> listening);
};

} // namespace ipc
} // namespace kavex

#endif
