/*
 * Client halves of three statistics messages. Each constructor keeps the caller's data and
 * BuildRequest writes it onto the request unit through RequestBuilder, returning false at the
 * first field the unit refuses. The shared base reads the one-code reply: the blocked-object and
 * infected-object messages take a code of 0 as failure, while the counter message keeps it for
 * GetResult.
 */
#include "ipc/kx_stat_clients.h"

#include "ipc/kx_stat_request_builder.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

KxVirstatClient::KxVirstatClient(std::string const& name, std::vector<ObjectInfo> const& objects,
                                 std::vector<UrlInfo> const& urls)
    : KxStatClientMessage(kId, "KxVirstatClient", true), m_name(name), m_objects(objects), m_urls(urls)
{
}

bool KxVirstatClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    RequestBuilder builder(request);
    // The version goes first so the server knows a URL list follows. Name, objects and URLs are
    // then written in the order KxVirstatServer reads them.
    if (!request->AddInt32(kVirstatProtoVersion) || !builder.Add(m_name))
        return false;
    if (!builder.AddVector(m_objects))
        return false;
    KX_IPC_DEBUG("StatClient: sending an update for " << m_objects.size() << " blocked objects");
    if (!builder.AddVector(m_urls))
        return false;
    KX_IPC_DEBUG("StatClient: sending an update for " << m_urls.size() << " blocked url");
    return true;
}

KxVirstatExClient::KxVirstatExClient(std::vector<ObjectInfoEx> const& objects)
    : KxStatClientMessage(kId, "KxVirstatExClient", true), m_objects(objects)
{
}

bool KxVirstatExClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    // A list goes out as a 32-bit count and then its records; an empty list sends only a count of
    // 0.
    if (!RequestBuilder(request).AddVector(m_objects))
        return false;
    KX_IPC_DEBUG("VirstatExClient: sending an update for " << m_objects.size() << " infected objects");
    return true;
}

KxGlobalstatClient::KxGlobalstatClient(std::vector<StatInfo> const& counters)
    : KxStatClientMessage(kId, "KxGlobalstatClient", false), m_counters(counters)
{
}

bool KxGlobalstatClient::BuildRequest(kavex::ipc::KxPDU* request)
{
    KX_IPC_DEBUG("KxGlobalstatClient: sending an update for " << m_counters.size() << " stat objects ... ");
    return RequestBuilder(request).AddVector(m_counters);
}

// False before any reply, since the flag starts false; otherwise true when the last code was not
// 0.
bool KxGlobalstatClient::GetResult() const { return Succeeded(); }

} // namespace relvo
} // namespace kavex
