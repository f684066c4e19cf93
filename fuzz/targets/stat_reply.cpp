// What a client reads of the statistics messages. The first byte picks the
// reader (low three bits) and how the peer delivers (wire_peer.h); the rest
// is what the peer sends.
//  - The three client halves run a whole exchange: what they sent is the
//    message id and the request their records make, and the one-field reply
//    gives the outcome, or a reply cut short fails with the library's
//    exception. Nothing after the reply's field is read.
//  - The record reader reads a list of one record type: it appends to what
//    the list held, and the records it gives, written again, are the very
//    bytes it read, no more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "be32.h"
#include "fuzz_check.h"
#include "ipc/kx_client_exchange.h"
#include "ipc/kx_ddp_unit.h"
#include "ipc/kx_stat_clients.h"
#include "ipc/kx_stat_request_builder.h"
#include "ipc/kx_stat_response_parser.h"
#include "quiet_ipc_log.h"
#include "utils/kx_exception.h"
#include "wire_peer.h"

using namespace kavex::relvo;

namespace {

quiet_ipc_log_t quiet_ipc_log;

kavex::base::KxDeadline Deadline() {
    // Every byte arrives without waiting: the time-out only guards a bug.
    return kavex::base::KxDeadline(kavex::base::KxTimeout(60, kavex::base::KxTimeout::Seconds));
}

// The records the client halves report.
const std::vector<StatInfo> counters{StatInfo(4, 3), StatInfo(9, 0)};
const std::vector<ObjectInfoEx> infected{ObjectInfoEx("/tmp/a", 0, "u", "T", 1, 8)};
const std::string blocked_name = "n";
const std::vector<ObjectInfo> blocked{ObjectInfo{"o", 7}};
const std::vector<UrlInfo> urls{UrlInfo{"h", {"a", "bc"}}};

void client_exchange(int kind, const std::string& reply, wire_peer_t::delivery_t delivery) {
    KxVirstatClient virstat(blocked_name, blocked, urls);
    KxVirstatExClient virstat_ex(infected);
    KxGlobalstatClient global(counters);
    kavex::ipc::KxClientProtocol* const messages[] = {&virstat, &virstat_ex, &global};
    kavex::ipc::KxClientProtocol* message = messages[kind];

    // The request as the records make it, written by the library's builder.
    kavex::ipc::KxDdpUnit expected;
    RequestBuilder builder(&expected);
    if (kind == 0)
        FUZZ_CHECK(expected.AddInt32(kVirstatProtoVersion) && builder.Add(blocked_name) && builder.AddVector(blocked) &&
                   builder.AddVector(urls));
    else if (kind == 1)
        FUZZ_CHECK(builder.AddVector(infected));
    else
        FUZZ_CHECK(builder.AddVector(counters));

    wire_peer_t peer(delivery.in_memory);
    peer.Deliver(reply, delivery.piece);
    bool ok = false;
    bool failed = false;
    try {
        ok = kavex::ipc::ExecuteClientExchange(message, peer.connection, Deadline(), 0);
    } catch (const kavex::base::KxException&) {
        failed = true;
    }
    peer.Finish();
    FUZZ_CHECK(peer.Received() == Be32(uint32_t(message->GetID())) + *expected.Serialize());
    if (reply.size() < 4) {
        FUZZ_CHECK(failed);
        FUZZ_CHECK(!global.GetResult());
        return;
    }
    FUZZ_CHECK(!failed);
    const uint32_t code = ReadBe32(reply);
    if (kind == 2) {
        FUZZ_CHECK(ok);
        FUZZ_CHECK(global.GetResult() == (code != 0));
    } else {
        FUZZ_CHECK(ok == (code != 0));
    }
    FUZZ_CHECK(peer.Unread() == reply.substr(4));
}

template <typename T>
void record_list(const std::string& wire, wire_peer_t::delivery_t delivery) {
    wire_peer_t peer(delivery.in_memory);
    peer.Deliver(wire, delivery.piece);
    kavex::ipc::KxDdpUnit unit;
    unit.SetTransport(peer.connection);
    unit.SetDeadline(Deadline());
    // A list that already holds a record: what is read comes after it.
    std::vector<T> records(1);
    bool failed = false;
    try {
        ResponseParser(&unit).Get(records);
    } catch (const kavex::base::KxException&) {
        failed = true;
    }
    peer.Finish();
    FUZZ_CHECK(!records.empty());
    kavex::ipc::KxDdpUnit first;
    FUZZ_CHECK(RequestBuilder(&first).Add(records[0]));
    kavex::ipc::KxDdpUnit fresh;
    FUZZ_CHECK(RequestBuilder(&fresh).Add(T()));
    FUZZ_CHECK(*first.Serialize() == *fresh.Serialize());
    if (failed)
        return;
    const std::vector<T> read(records.begin() + 1, records.end());
    kavex::ipc::KxDdpUnit again;
    FUZZ_CHECK(RequestBuilder(&again).AddVector(read));
    const std::string& written = *again.Serialize();
    FUZZ_CHECK(written.size() <= wire.size() && read.size() <= kavex::ipc::kMaxWireListCount);
    FUZZ_CHECK(written == wire.substr(0, written.size()));
    FUZZ_CHECK(peer.Unread() == wire.substr(written.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size - 1 > wire_peer_t::max_bytes)
        return 0;
    const int kind = data[0] % 8;
    const wire_peer_t::delivery_t delivery = wire_peer_t::DeliveryOf(data[0] >> 3);
    const std::string wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (kind) {
    case 0:
    case 1:
    case 2:
        client_exchange(kind, wire, delivery);
        break;
    case 3:
        record_list<StatInfo>(wire, delivery);
        break;
    case 4:
        record_list<ObjectInfo>(wire, delivery);
        break;
    case 5:
        record_list<ObjectInfoEx>(wire, delivery);
        break;
    case 6:
        record_list<UrlInfo>(wire, delivery);
        break;
    default:
        record_list<std::string>(wire, delivery);
        break;
    }
    return 0;
}
