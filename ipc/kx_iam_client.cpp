#include "ipc/kx_iam_client.h"

#include "ipc/kx_agent_reply.h"
#include "ipc/kx_ddp_unit.h"

namespace kavex {
namespace relvo {

KxIAmClient::KxIAmClient(unsigned app, const std::string& name, const std::string& user,
                         const std::string& command_line, unsigned pid)
    : m_app(app), m_name(name), m_pid(detail::OwnPidIfZero(pid)), m_user(user), m_command_line(command_line)
{
}

kavex::ipc::KxPDU* KxIAmClient::CreatePDU() { return new kavex::ipc::KxDdpUnit; }
bool KxIAmClient::IsComplete() const { return true; }
int32_t KxIAmClient::GetID() const { return kId; }

bool KxIAmClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    return request->AddInt32(m_app) && request->AddString(m_name) && request->AddInt32(m_pid) &&
           request->AddString(m_user) && request->AddString(m_command_line);
}

bool KxIAmClient::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        detail::ReadReplyHeader(response, m_code, "IAmClient::invalid response type ->",
                                "IAmClient::ParseResponse - invalid response code");
        return true;
    } catch (const std::exception& e) {
        detail::LogParseFailure(e);
        throw;
    }
}

int32_t KxIAmClient::GetResponseCode() const { return m_code; }

} // namespace relvo
} // namespace kavex
