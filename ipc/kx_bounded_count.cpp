/*
 * Checks a list count read from the peer against kMaxWireListCount before any entry is read.
 */
#include "ipc/kx_bounded_count.h"

#include <cerrno>

#include "ipc/kx_ddp_unit.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

uint32_t ReadBoundedCount(KxPDU* unit, const std::string& operation)
{
    const uint32_t count = unit->GetInt32();
    // A count equal to the bound still passes.
    if (count <= kMaxWireListCount)
        return count;
    const std::string text = operation + ": announced count " + std::to_string(count) + " exceeds the limit of " +
                             std::to_string(kMaxWireListCount);
    KX_IPC_ERROR(text);
    boost::shared_ptr<KxIPC> transport = unit->GetTransport();
    // A unit without a transport only throws.
    if (transport)
        transport->Close();
    throw kavex::base::KxSystemError(text, EMSGSIZE);
}

} // namespace ipc
} // namespace kavex
