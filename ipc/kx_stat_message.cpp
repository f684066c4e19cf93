/*
 * Requests are built as KxDdpUnit, and ParseResponse turns the single reply code into the outcome.
 */
#include "ipc/kx_stat_message.h"

#include "ipc/kx_ddp_unit.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

kavex::ipc::KxPDU* KxStatClientMessage::CreatePDU() { return new kavex::ipc::KxDdpUnit; }

bool KxStatClientMessage::ParseResponse(kavex::ipc::KxPDU* response)
{
    const uint32_t code = response->GetInt32();
    // Any non-zero code, such as 1 or 7, counts as success.
    m_succeeded = code != 0;
    if (m_refuses_failure) {
        KX_IPC_DEBUG(m_name << ": got result code -> " << code);
        return m_succeeded;
    }
    KX_IPC_DEBUG(m_name << ": got result code -> " << (m_succeeded ? 1 : 0));
    return true;
}

} // namespace relvo
} // namespace kavex
