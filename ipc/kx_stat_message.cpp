#include "ipc/kx_stat_message.h"

#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace relvo {

kavex::ipc::KxPDU* KxStatClientMessage::CreatePDU() { return new kavex::ipc::KxDdpUnit; }

} // namespace relvo
} // namespace kavex
