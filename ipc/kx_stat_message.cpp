#include "ipc/kx_stat_message.h"

#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace relvo {

kavex::ipc::KxPDU* KxStatClientMessage::CreatePDU() { return new kavex::ipc::KxDdpUnit; }

kavex::ipc::KxPDU* KxStatServerMessage::CreatePDU() { return new kavex::ipc::KxDdpUnit; }

int KxStatServerMessage::Descriptor(kavex::ipc::KxPDU* request)
{
    boost::shared_ptr<kavex::ipc::KxIPC> transport = request->GetTransport();
    return transport ? transport->GetFileHandle() : -1;
}

} // namespace relvo
} // namespace kavex
