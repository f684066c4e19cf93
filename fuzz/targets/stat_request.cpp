// The serving halves of the statistics messages reading a request. The first
// byte picks the message (low two bits), the counters' verdict (bit 2) and
// how the peer delivers (wire_peer.h); the rest is the request after the
// message id.
// Serving either calls the handler once and answers with the one reply
// field, or fails with the library's exception before the handler runs and
// without a reply. What the handler was given, written again by the client
// half, is the very bytes that were read, no more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "be32.h"
#include "fuzz_check.h"
#include "ipc/kx_ddp_unit.h"
#include "ipc/kx_stat_clients.h"
#include "ipc/kx_stat_request_builder.h"
#include "ipc/kx_stat_servers.h"
#include "quiet_ipc_log.h"
#include "utils/kx_exception.h"
#include "wire_peer.h"

using namespace kavex::relvo;

namespace {

quiet_ipc_log_t quiet_ipc_log;

struct given_t {
    int calls = 0;
    int descriptor = -2;
    std::string name;
    std::vector<ObjectInfo> objects;
    std::vector<UrlInfo> urls;
    std::vector<ObjectInfoEx> infected;
    std::vector<StatInfo> counters;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size - 1 > wire_peer_t::max_bytes)
        return 0;
    const int kind = (data[0] & 3) % 3;
    const bool verdict = !(data[0] & 4);
    const wire_peer_t::delivery_t delivery = wire_peer_t::DeliveryOf(data[0] >> 3);
    const std::string wire(reinterpret_cast<const char*>(data) + 1, size - 1);

    given_t given;
    KxVirstatServer virstat([&](KxVirstatServer::Args args) {
        ++given.calls;
        given.descriptor = std::get<0>(args);
        given.name = std::get<1>(args);
        given.objects = std::get<2>(args);
        given.urls = std::get<3>(args);
    });
    KxVirstatExServer virstat_ex([&](KxVirstatExServer::Args args) {
        ++given.calls;
        given.descriptor = std::get<0>(args);
        given.infected = std::get<1>(args);
    });
    KxGlobalstatServer global([&](KxGlobalstatServer::Args args) {
        ++given.calls;
        given.descriptor = std::get<0>(args);
        given.counters = std::get<1>(args);
        return verdict;
    });
    kavex::ipc::KxServerProtocol* const halves[] = {&virstat, &virstat_ex, &global};

    wire_peer_t peer(delivery.in_memory);
    const int descriptor = peer.connection->GetFileHandle();
    peer.Deliver(wire, delivery.piece);
    kavex::ipc::KxDdpUnit request, response;
    for (kavex::ipc::KxDdpUnit* unit : {&request, &response}) {
        unit->SetTransport(peer.connection);
        unit->SetDeadline(kavex::base::KxDeadline(kavex::base::KxTimeout(60, kavex::base::KxTimeout::Seconds)));
    }
    bool served = false;
    std::string refusal;
    try {
        served = halves[kind]->BuildResponse(&request, &response);
        FUZZ_CHECK(served);
        FUZZ_CHECK(response.PostBuild());
    } catch (const kavex::base::KxException& e) {
        refusal = e.what();
    }
    peer.Finish();
    const std::string reply = peer.Received();

    if (!served) {
        FUZZ_CHECK(given.calls == 0);
        FUZZ_CHECK(reply.empty());
        if (kind == 0 && wire.size() >= 4) {
            const int32_t version = static_cast<int32_t>(ReadBe32(wire));
            if (version != 3 && version != 4)
                FUZZ_CHECK(refusal == "StatServer: got unsupported version(" + std::to_string(version) +
                                          ") of stat-proto, supported version -> 4");
        }
        return 0;
    }

    FUZZ_CHECK(given.calls == 1 && given.descriptor == descriptor);
    FUZZ_CHECK(reply == Be32(kind == 2 && !verdict ? 0 : 1));
    kavex::ipc::KxDdpUnit again;
    if (kind == 0) {
        const int32_t version = static_cast<int32_t>(ReadBe32(wire));
        FUZZ_CHECK(version == 3 || version == 4);
        if (version == 4) {
            KxVirstatClient client(given.name, given.objects, given.urls);
            FUZZ_CHECK(client.BuildRequest(&again));
        } else {
            // The client half writes version 4 only: version 3 is its first
            // two lists by hand.
            FUZZ_CHECK(given.urls.empty());
            RequestBuilder builder(&again);
            FUZZ_CHECK(again.AddInt32(3) && builder.Add(given.name) && builder.AddVector(given.objects));
        }
    } else if (kind == 1) {
        KxVirstatExClient client(given.infected);
        FUZZ_CHECK(client.BuildRequest(&again));
    } else {
        KxGlobalstatClient client(given.counters);
        FUZZ_CHECK(client.BuildRequest(&again));
    }
    const std::string& written = *again.Serialize();
    FUZZ_CHECK(written.size() <= wire.size());
    FUZZ_CHECK(written == wire.substr(0, written.size()));
    FUZZ_CHECK(peer.Unread() == wire.substr(written.size()));
    return 0;
}
