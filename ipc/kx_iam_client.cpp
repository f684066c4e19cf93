/*
 * Builds the IAmClient request: the application fields written by AddApplication, then the user
 * and command line strings, with the pid passed through OwnPidIfZero.
 */
#include "ipc/kx_iam_client.h"

namespace kavex {
namespace relvo {

KxIAmClient::KxIAmClient(unsigned app, const std::string& name, const std::string& user,
                         const std::string& command_line, unsigned pid)
    : KxAgentAppMessage(kId, "IAmClient", app, name, OwnPidIfZero(pid)), m_user(user), m_command_line(command_line)
{
}

bool KxIAmClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    return AddApplication(request) && request->AddString(m_user) && request->AddString(m_command_line);
}

} // namespace relvo
} // namespace kavex
