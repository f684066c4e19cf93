/*
 * The shared client side of the agent messages: ParseResponse checks the reply header, keeps its
 * code and hands what follows to the virtual ParseBody that derived messages override, while
 * KxAgentAppMessage writes the application fields a request carries.
 */
#include "ipc/kx_agent_message.h"

#include <unistd.h>

#include "ipc/kx_bounded_count.h"
#include "ipc/kx_ddp_unit.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxAgentMessage::KxAgentMessage(int32_t id, const char* name) : m_id(id), m_name(name) {}

kavex::ipc::KxPDU* KxAgentMessage::CreatePDU() { return new kavex::ipc::KxDdpUnit; }

bool KxAgentMessage::IsComplete() const { return true; }

int32_t KxAgentMessage::GetID() const { return m_id; }

int32_t KxAgentMessage::GetResponseCode() const { return m_code; }

void KxAgentMessage::ParseBody(kavex::ipc::KxPDU*) {}

bool KxAgentMessage::ParseResponse(kavex::ipc::KxPDU* response)
{
    try {
        const int32_t type = static_cast<int32_t>(response->GetInt32());
        if (type != 2)
            throw kavex::base::KxException(std::string(m_name) + "::invalid response type ->" + std::to_string(type));
        // Stored before its check, so GetResponseCode shows the refused code after a throw.
        m_code = static_cast<int32_t>(response->GetInt32());
        if (m_code != 1)
            throw kavex::base::KxException(std::string(m_name) + "::ParseResponse - invalid response code");
        ParseBody(response);
        return true;
    } catch (const std::exception& e) {
        if (GetIpcLog()->isErrorEnabled())
            GetIpcLog()->forcedLog(log4cxx::Level::Error, std::string("in parse client response: ") + e.what());
        throw;
    }
}

uint32_t KxAgentMessage::ReadEntryCount(kavex::ipc::KxPDU* response) const
{
    // The context names the message, e.g. "ConfigClient::ParseResponse", in the bound's error
    // text.
    return kavex::ipc::ReadBoundedCount(response, std::string(m_name) + "::ParseResponse");
}

KxAgentAppMessage::KxAgentAppMessage(int32_t id, const char* name, unsigned app, std::string app_name, unsigned pid)
    : KxAgentMessage(id, name), m_app(app), m_app_name(std::move(app_name)), m_pid(pid)
{
}

bool KxAgentAppMessage::AddApplication(kavex::ipc::KxPDU* request) const
{
    // Stops at the first write that fails and returns false; the later fields are then not added.
    return request->AddInt32(m_app) && request->AddString(m_app_name) && request->AddInt32(m_pid);
}

// 0 stands for the calling process.
unsigned KxAgentAppMessage::OwnPidIfZero(unsigned pid) { return pid ? pid : static_cast<unsigned>(getpid()); }

} // namespace relvo
} // namespace kavex
