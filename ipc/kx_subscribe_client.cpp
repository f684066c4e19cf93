#include "ipc/kx_subscribe_client.h"

#include "ipc/kx_agent_reply.h"
#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace relvo {

KxSubscribeClient::KxSubscribeClient(unsigned app, std::string name, std::string address, unsigned pid)
    : m_app(app), m_name(std::move(name)), m_pid(detail::OwnPidIfZero(pid)), m_address(std::move(address))
{
}

kavex::ipc::KxPDU* KxSubscribeClient::CreatePDU() { return new kavex::ipc::KxDdpUnit; }
bool KxSubscribeClient::IsComplete() const { return true; }
int32_t KxSubscribeClient::GetID() const { return kId; }

bool KxSubscribeClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    return request->AddInt32(m_app) && request->AddString(m_name) && request->AddInt32(m_pid) &&
           request->AddString(m_address);
}

bool KxSubscribeClient::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        detail::ReadReplyHeader(response, m_code, "SubscribeClient::invalid response type ->",
                                "SubscribeClient::ParseResponse - invalid response code");
        return true;
    } catch (const std::exception& e) {
        detail::LogParseFailure(e);
        throw;
    }
}

int32_t KxSubscribeClient::GetResponseCode() const { return m_code; }

} // namespace relvo
} // namespace kavex
