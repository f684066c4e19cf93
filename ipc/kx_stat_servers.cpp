/*
 * Serving halves of the three statistics messages. Each BuildResponse reads the request with
 * ResponseParser, takes the descriptor from the request, and passes the parsed data to its handler
 * as a tuple of references to locals. It then writes one result code. The two object messages
 * always answer 1 once the handler returns, and the counter message answers the handler's verdict.
 */
#include "ipc/kx_stat_servers.h"

#include "ipc/kx_stat_response_parser.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxVirstatServer::KxVirstatServer(Handler handler) : KxStatServerMessage(0x2004), m_handler(std::move(handler)) {}

bool KxVirstatServer::BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    ResponseParser parser(request);
    // Read as signed, so the warning text shows a negative version as negative.
    const int32_t version = static_cast<int32_t>(request->GetInt32());
    if (version != kVirstatProtoVersion && version != kVirstatProtoVersion3) {
        const std::string text = "StatServer: got unsupported version(" + std::to_string(version) +
                                 ") of stat-proto, supported version -> " + std::to_string(kVirstatProtoVersion);
        KX_IPC_WARN(text);
        // An unsupported version throws before any field or reply code is written.
        throw kavex::base::KxException(text);
    }
    const int fd = Descriptor(request);
    std::string name;
    std::vector<ObjectInfo> objects;
    parser.Get(name);
    parser.Get(objects);
    KX_IPC_DEBUG("StatServer: got info about " << objects.size() << " blocked objects");
    std::vector<UrlInfo> urls;
    // For version 3 the request ends after the objects; urls stays empty and still reaches the
    // handler.
    if (version == kVirstatProtoVersion) {
        parser.Get(urls);
        KX_IPC_DEBUG("StatServer: got info about " << urls.size() << " blocked url");
    }
    // The tuple refers to these locals, so the handler must not keep references after it returns.
    m_handler(Args(fd, name, objects, urls));
    return response->AddInt32(1);
}

KxVirstatExServer::KxVirstatExServer(Handler handler) : KxStatServerMessage(0x2013), m_handler(std::move(handler)) {}

bool KxVirstatExServer::BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    std::vector<ObjectInfoEx> objects;
    ResponseParser(request).Get(objects);
    KX_IPC_DEBUG("StatServer: got info about " << objects.size() << " blocked objects");
    m_handler(Args(fd, objects));
    return response->AddInt32(1);
}

KxGlobalstatServer::KxGlobalstatServer(Handler handler) : KxStatServerMessage(0x2005), m_handler(std::move(handler)) {}

bool KxGlobalstatServer::BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response)
{
    const int fd = Descriptor(request);
    std::vector<StatInfo> counters;
    ResponseParser(request).Get(counters);
    // The non-const reference lets the handler change the list. A false verdict becomes code 0,
    // which the client reports through GetResult, not as a protocol error.
    const bool accepted = m_handler(Args(fd, counters));
    KX_IPC_DEBUG("KxGlobalstatServer: sending response -> " << (accepted ? 1 : 0));
    return response->AddInt32(accepted ? 1 : 0);
}

} // namespace relvo
} // namespace kavex
