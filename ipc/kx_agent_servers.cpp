/*
 * The server side of the agent messages: BuildResponse runs each message's Serve, which reads the
 * request, calls the message's handler with what it decoded and writes the reply, and
 * BuildResponse logs and passes on any exception. Requests for an application begin with its id,
 * name and process id, read by ReadApplication. Every reply starts with the header the client side
 * checks, type 2 then code 1, or code 2 when the handler reports failure; a handler's failure is
 * an answer, not a throw.
 */
#include "ipc/kx_agent_servers.h"

#include "ipc/kx_bounded_count.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

namespace {

// Same order as KxAgentAppMessage::AddApplication writes them: id, name, process id.
KxAgentApplication ReadApplication(kavex::ipc::KxPDU* request)
{
    KxAgentApplication app;
    app.id = request->GetInt32();
    app.name = request->GetString();
    app.pid = request->GetInt32();
    return app;
}

} // namespace

bool KxAgentServerMessage::BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    try {
        Serve(request, response);
        return true;
    } catch (const std::exception& e) {
        KX_IPC_ERROR("in build response to client: " << e.what());
        throw;
    }
}

uint32_t KxAgentServerMessage::ReadCount(kavex::ipc::KxPDU* request, const char* name)
{
    return kavex::ipc::ReadBoundedCount(request, std::string(name) + "::BuildResponse");
}

// Names the message and the field in the error, e.g. "RightsServer::BuildResponse - error on
// header".
void KxAgentServerMessage::WriteOrFail(bool written, const std::string& what) const
{
    if (!written)
        throw kavex::base::KxException(std::string(m_name) + "::BuildResponse - error on " + what);
}

void KxAgentServerMessage::WriteHeader(kavex::ipc::KxPDU* response, bool success) const
{
    WriteOrFail(response->AddInt32(2) && response->AddInt32(success ? 1 : 2), "header");
}

KxConfigServer::KxConfigServer(Handler handler)
    : KxAgentServerMessage(0x2003, "ConfigServer"), m_handler(std::move(handler))
{
}

void KxConfigServer::Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    // Only kinds 1 and 3 are served; whether it was 3 is the flag handed to the handler.
    const int32_t kind = static_cast<int32_t>(request->GetInt32());
    if (kind != 1 && kind != 3)
        throw kavex::base::KxException("ConfigServer::invalid request type ->" + std::to_string(kind));
    const KxAgentApplication app = ReadApplication(request);
    const auto result = m_handler(Args(fd, app.id, app.name, app.pid, kind == 3, request->GetRemoteAddressAsString()));
    WriteHeader(response, result.first);
    // The count follows the header even when the handler failed, so an empty answer still carries
    // a 0.
    WriteOrFail(response->AddInt32(static_cast<uint32_t>(result.second.size())), "header");
    for (const auto& entry : result.second)
        WriteOrFail(response->AddString(entry.first) && response->AddString(entry.second),
                    "option '" + entry.first + "'");
}

KxConfigStoreServer::KxConfigStoreServer(Handler handler)
    : KxAgentServerMessage(0x200e, "ConfigServer"), m_handler(std::move(handler))
{
}

void KxConfigStoreServer::Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    const KxAgentApplication app = ReadApplication(request);
    const uint32_t count = ReadCount(request, "ConfigStoreServer");
    std::map<std::string, std::string> params;
    for (uint32_t i = 0; i < count; ++i) {
        // The key is read into its own variable first so the two strings are taken in wire order;
        // a key sent twice keeps its last value.
        std::string key = request->GetString();
        params[key] = request->GetString();
    }
    // The handler's result is all the reply says: a header with no body.
    const bool ok = m_handler(Args(fd, app.id, app.name, app.pid, request->GetRemoteAddressAsString(), params));
    WriteHeader(response, ok);
}

KxRightsServer::KxRightsServer(Handler handler)
    : KxAgentServerMessage(0x200f, "RightsServer"), m_handler(std::move(handler))
{
}

void KxRightsServer::Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    const KxAgentApplication app = ReadApplication(request);
    const uint32_t count = ReadCount(request, "RightsServer");
    std::vector<uint32_t> ids;
    // Ids are kept in wire order, duplicates included.
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(request->GetInt32());
    const auto result = m_handler(Args(fd, app.id, app.name, app.pid, request->GetRemoteAddressAsString(), ids));
    WriteHeader(response, result.first);
    WriteOrFail(response->AddInt32(static_cast<uint32_t>(result.second.size())), "header");
    // Each entry is an id as int32 followed by its flag as a bool.
    for (const auto& entry : result.second)
        WriteOrFail(response->AddInt32(entry.first) && response->AddBool(entry.second),
                    "option '" + std::to_string(entry.first) + "'");
}

KxSubscribeServer::KxSubscribeServer(Handler handler)
    : KxAgentServerMessage(0x2010, "SubscribeServer"), m_handler(std::move(handler))
{
}

void KxSubscribeServer::Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    const KxAgentApplication app = ReadApplication(request);
    // The event address follows the application fields.
    const std::string event_address = request->GetString();
    WriteHeader(response,
                m_handler(Args(fd, app.id, app.name, app.pid, request->GetRemoteAddressAsString(), event_address)));
}

KxAgentStatusServer::KxAgentStatusServer(Handler handler)
    : KxAgentServerMessage(0x2011, "AgentStatusServer"), m_handler(std::move(handler))
{
}

// Nothing is read from the request; the header always says success and is followed by the
// handler's two numbers.
void KxAgentStatusServer::Serve(kavex::ipc::KxPDU*, kavex::ipc::KxPDU* response)
{
    const auto status = m_handler(Args());
    WriteHeader(response, true);
    WriteOrFail(response->AddInt32(status.first) && response->AddInt32(status.second), "header");
}

KxIAmServer::KxIAmServer(Handler handler) : KxAgentServerMessage(0x2012, "IAmServer"), m_handler(std::move(handler)) {}

void KxIAmServer::Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    const KxAgentApplication app = ReadApplication(request);
    // User, then command line, after the application fields.
    std::string user = request->GetString();
    std::string command_line = request->GetString();
    WriteHeader(response, m_handler(Args(fd, app.id, app.name, app.pid, user, command_line)));
}

} // namespace relvo
} // namespace kavex
