// A server session serving one request: the bytes a peer sends on an
// accepted connection, message id first. Three bytes come before them: the
// message given to Execute (low four bits; 9 and above: none, the session
// picks by the id) and whether the ninth server message is registered
// (bit 4); which of the first eight are registered; how the peer delivers
// (low five bits, wire_peer.h). What the handlers answer comes from the
// high bits of the first and third. Serving either
// - reads the whole request, calls the served message's handler once, sends
//   exactly the reply its answer makes and gives the connection back; what
//   the handler was given, written again by the client half, is the very
//   bytes that were read (a second pass reads the same where the format
//   has more than one spelling); or
// - fails with the library's exception (a refused id with its own text),
//   before any handler runs, without a reply, and closes the connection.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "be32.h"
#include "fuzz_check.h"
#include "ipc/kx_agent_servers.h"
#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_config_client.h"
#include "ipc/kx_config_store_client.h"
#include "ipc/kx_ddp_unit.h"
#include "ipc/kx_iam_client.h"
#include "ipc/kx_rights_client.h"
#include "ipc/kx_server_session.h"
#include "ipc/kx_stat_clients.h"
#include "ipc/kx_stat_servers.h"
#include "ipc/kx_subscribe_client.h"
#include "quiet_ipc_log.h"
#include "tests/ipc/kx_accepted_pool.h"
#include "utils/kx_exception.h"
#include "wire_peer.h"

using namespace kavex::relvo;
using kavex::ipc::KxDdpUnit;

namespace {

quiet_ipc_log_t quiet_ipc_log;

const int message_count = 9;
const uint32_t ids[message_count] = {0x2003, 0x200e, 0x200f, 0x2010, 0x2011, 0x2012, 0x2004, 0x2013, 0x2005};

// What a handler saw and answered.
struct call_t {
    int calls = 0;
    int message = -1;
    int descriptor = -2;
    // The request written again from what the handler was given, id first.
    std::string rebuilt;
    // Whether that is the only spelling of what was given: a map of the
    // store message may come in any order and with keys twice, and the
    // client halves put their own process id in place of 0.
    bool canonical = true;
    // The reply the handler's answer makes.
    std::string reply;
};

template <typename Client>
std::string Rebuild(Client& client) {
    KxDdpUnit unit;
    FUZZ_CHECK(client.BuildRequest(&unit));
    return Be32(uint32_t(client.GetID())) + *unit.Serialize();
}

std::string Header(bool ok) { return Be32(2) + Be32(ok ? 1 : 2); }

struct outcome_t {
    enum { served, declined, refused } how = refused;
    std::string refusal;
    call_t call;
    std::string reply;
    std::string unread;
    int closed = 0;
    size_t released = 0;
};

outcome_t Serve(int given, unsigned registered, unsigned answers, wire_peer_t::delivery_t delivery,
                const std::string& wire) {
    outcome_t out;
    call_t& call = out.call;
    const bool ok = answers & 1;
    auto take = [&](int message, int descriptor) {
        ++call.calls;
        call.message = message;
        call.descriptor = descriptor;
    };
    KxConfigServer config([&](KxConfigServer::Args a) {
        take(0, std::get<0>(a));
        const std::map<std::string, std::string> params{{"name", std::get<2>(a)},
                                                        {"pid", std::to_string(std::get<3>(a))}};
        KxConfigClient client(std::get<1>(a), std::get<2>(a), std::get<3>(a), std::get<4>(a));
        call.rebuilt = Rebuild(client);
        KxDdpUnit reply;
        reply.AddInt32(uint32_t(params.size()));
        for (const auto& kv : params)
            reply.AddString(kv.first), reply.AddString(kv.second);
        call.reply = Header(ok) + *reply.Serialize();
        return std::make_pair(ok, params);
    });
    KxConfigStoreServer store([&](KxConfigStoreServer::Args a) {
        take(1, std::get<0>(a));
        KxConfigStoreClient client(std::get<1>(a), std::get<2>(a), std::get<3>(a), std::get<5>(a));
        call.rebuilt = Rebuild(client);
        call.canonical = false;
        call.reply = Header(ok);
        return ok;
    });
    KxRightsServer rights([&](KxRightsServer::Args a) {
        take(2, std::get<0>(a));
        const std::vector<uint32_t>& asked = std::get<5>(a);
        KxRightsClient client(std::get<1>(a), std::get<2>(a), std::vector<unsigned>(asked.begin(), asked.end()),
                              std::get<3>(a));
        call.rebuilt = Rebuild(client);
        call.canonical = std::get<3>(a) != 0;
        // A few of the asked rights, granted by their lowest bit.
        std::map<uint32_t, bool> granted;
        for (size_t i = 0; i < asked.size() && i < 16; ++i)
            granted[asked[i]] = asked[i] & 1;
        KxDdpUnit reply;
        reply.AddInt32(uint32_t(granted.size()));
        for (const auto& kv : granted)
            reply.AddInt32(kv.first), reply.AddBool(kv.second);
        call.reply = Header(ok) + *reply.Serialize();
        return std::make_pair(ok, granted);
    });
    KxSubscribeServer subscribe([&](KxSubscribeServer::Args a) {
        take(3, std::get<0>(a));
        KxSubscribeClient client(std::get<1>(a), std::get<2>(a), std::get<5>(a), std::get<3>(a));
        call.rebuilt = Rebuild(client);
        call.canonical = std::get<3>(a) != 0;
        call.reply = Header(ok);
        return ok;
    });
    const uint32_t state = answers >> 1 & 3, status_code = answers >> 3;
    KxAgentStatusServer status([&](KxAgentStatusServer::Args) {
        take(4, -1);
        KxAgentStatusClient client;
        call.rebuilt = Rebuild(client);
        call.reply = Header(true) + Be32(state) + Be32(status_code);
        return std::make_pair(state, status_code);
    });
    KxIAmServer iam([&](KxIAmServer::Args a) {
        take(5, std::get<0>(a));
        KxIAmClient client(std::get<1>(a), std::get<2>(a), std::get<4>(a), std::get<5>(a), std::get<3>(a));
        call.rebuilt = Rebuild(client);
        call.canonical = std::get<3>(a) != 0;
        call.reply = Header(ok);
        return ok;
    });
    // The statistics halves are checked in depth by their own target; here
    // only their place in the session and their reply.
    KxVirstatServer virstat([&](KxVirstatServer::Args a) {
        take(6, std::get<0>(a));
        call.canonical = false;
        call.reply = Be32(1);
    });
    KxVirstatExServer virstat_ex([&](KxVirstatExServer::Args a) {
        take(7, std::get<0>(a));
        KxVirstatExClient client(std::get<1>(a));
        call.rebuilt = Rebuild(client);
        call.reply = Be32(1);
    });
    KxGlobalstatServer global([&](KxGlobalstatServer::Args a) {
        take(8, std::get<0>(a));
        KxGlobalstatClient client(std::get<1>(a));
        call.rebuilt = Rebuild(client);
        call.reply = Be32(ok ? 1 : 0);
        return ok;
    });
    kavex::ipc::KxServerProtocol* const messages[message_count] = {&config, &store,   &rights,     &subscribe, &status,
                                                                   &iam,    &virstat, &virstat_ex, &global};

    wire_peer_t peer(delivery.in_memory);
    const int descriptor = peer.connection->GetFileHandle();
    AcceptedPool* pool = new AcceptedPool;
    pool->ready.push_back(peer.connection);
    {
        kavex::ipc::KxServerSession session(pool);
        FUZZ_CHECK(session.Open(kavex::ipc::KxAddressList{"local:/nonexistent"}, kavex::ipc::ConnSettings(1), nullptr));
        for (int i = 0; i < message_count; ++i)
            if (registered >> i & 1)
                FUZZ_CHECK(session.Register(messages[i]));
        peer.Deliver(wire, delivery.piece);
        try {
            const bool ok =
                session.Execute(given < message_count ? messages[given] : nullptr,
                                kavex::base::KxDeadline(kavex::base::KxTimeout(60, kavex::base::KxTimeout::Seconds)));
            out.how = ok ? outcome_t::served : outcome_t::declined;
        } catch (const kavex::base::KxException& e) {
            out.how = outcome_t::refused;
            out.refusal = e.what();
        }
        peer.Finish();
        out.closed = pool->closed;
        out.released = pool->ready.size();
        out.reply = peer.Received();
        out.unread = peer.Unread();
    }
    if (call.calls)
        FUZZ_CHECK(call.message == 4 || call.descriptor == descriptor);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > wire_peer_t::max_bytes)
        return 0;
    const int given = data[0] & 15; // 9 and above: none
    const unsigned registered = data[1] | (data[0] & 16 ? 1u << 8 : 0u);
    const unsigned answers = data[2] >> 5 | (data[0] >> 5) << 3;
    const wire_peer_t::delivery_t delivery = wire_peer_t::DeliveryOf(data[2]);
    const std::string wire(reinterpret_cast<const char*>(data) + 3, size - 3);

    const outcome_t out = Serve(given, registered, answers, delivery, wire);
    const bool named = given < message_count;

    if (out.how != outcome_t::served) {
        FUZZ_CHECK(out.call.calls == 0);
        FUZZ_CHECK(out.reply.empty());
        if (!named && (registered & 511) == 0) {
            // Refused before a connection is taken.
            FUZZ_CHECK(out.refusal == "server: supported protocols were not been defined");
            FUZZ_CHECK(out.closed == 0 && out.released == 1);
            return 0;
        }
        FUZZ_CHECK(out.closed == 1 && out.released == 0);
        if (out.how == outcome_t::declined) {
            // Only a peer gone before the whole id arrived is a plain no.
            FUZZ_CHECK(wire.size() < 4);
            return 0;
        }
        if (wire.size() >= 4) {
            const uint32_t id = ReadBe32(wire);
            if (named && id != ids[given])
                FUZZ_CHECK(out.refusal == "server: wrong protocol ID (rcv=" + std::to_string(id) +
                                              ", sup=" + std::to_string(ids[given]) + ")");
            bool known = false;
            for (int i = 0; i < message_count; ++i)
                known = known || (registered >> i & 1 && ids[i] == id);
            if (!named && !known)
                FUZZ_CHECK(out.refusal == "server: unsupported protocol ID -> " + std::to_string(id));
        }
        return 0;
    }

    // Served.
    FUZZ_CHECK(wire.size() >= 4 && out.call.calls == 1);
    const uint32_t id = ReadBe32(wire);
    FUZZ_CHECK(ids[out.call.message] == id);
    FUZZ_CHECK(named ? out.call.message == given : (registered >> out.call.message & 1));
    FUZZ_CHECK(out.reply == out.call.reply);
    FUZZ_CHECK(out.closed == 0 && out.released == 1);
    const std::string& rebuilt = out.call.rebuilt;
    if (rebuilt.empty())
        return 0; // blocked objects: their own target rebuilds them
    if (out.call.canonical) {
        FUZZ_CHECK(rebuilt == wire.substr(0, rebuilt.size()));
        FUZZ_CHECK(out.unread == wire.substr(rebuilt.size()));
    } else {
        // Read again, what was rebuilt gives the same.
        const outcome_t again =
            Serve(out.call.message, 1u << out.call.message, answers, wire_peer_t::DeliveryOf(0), rebuilt);
        FUZZ_CHECK(again.how == outcome_t::served && again.call.rebuilt == rebuilt && again.unread.empty());
    }
    return 0;
}
