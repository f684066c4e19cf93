// Replies of the agent to the client messages that read a body: the first
// byte picks the message, the rest is the reply. Reading either succeeds or
// fails with the library's exception; what a reply gives is bounded by its
// size and, written back in the reply's format, reads the same again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_config_client.h"
#include "ipc/kx_rights_client.h"
#include "utils/kx_exception.h"
#include "wire_unit.h"

using namespace kavex::relvo;

namespace {

// What a parse yields, compared field by field; fields a kind does not read stay at their
// defaults, so replies compare only on their own kind's fields.
struct reply_t {
    bool ok = false;
    int32_t state = 0;
    int32_t status_code = 0;
    std::map<std::string, std::string> params;
    std::map<uint32_t, bool> rights;

    bool operator==(const reply_t& o) const {
        return ok == o.ok && state == o.state && status_code == o.status_code && params == o.params &&
               rights == o.rights;
    }
};

// Runs the client of the chosen kind over the reply; a library exception resets everything, ok
// included, so a failed parse reads as not ok.
reply_t parse(int kind, const std::string& wire) {
    wire_unit_t in(wire);
    reply_t r;
    try {
        if (kind == 0) {
            KxAgentStatusClient m;
            r.ok = m.ParseResponse(&in.unit);
            r.state = m.GetAgentStatus();
            r.status_code = m.GetAgentStatusCode();
        } else if (kind == 1) {
            KxConfigClient m(1, "kavex-pel", 0, false);
            r.ok = m.ParseResponse(&in.unit);
            r.params = m.GetParams();
        } else {
            KxRightsClient m(1, "kavex-pel", {1, 2}, 0);
            r.ok = m.ParseResponse(&in.unit);
            r.rights = m.GetRights();
        }
    } catch (const kavex::base::KxException&) {
        r = reply_t();
    }
    return r;
}

// Lays out r's fields for its kind after two fixed leading integers, a map as its count and then
// its entries in key order, for parse to read back.
std::string encode(int kind, const reply_t& r) {
    kavex::ipc::KxDdpUnit out;
    out.AddInt32(2);
    out.AddInt32(1);
    if (kind == 0) {
        out.AddInt32(static_cast<uint32_t>(r.state));
        out.AddInt32(static_cast<uint32_t>(r.status_code));
    } else if (kind == 1) {
        out.AddInt32(static_cast<uint32_t>(r.params.size()));
        for (const auto& kv : r.params) {
            out.AddString(kv.first);
            out.AddString(kv.second);
        }
    } else {
        out.AddInt32(static_cast<uint32_t>(r.rights.size()));
        for (const auto& kv : r.rights) {
            out.AddInt32(kv.first);
            out.AddBool(kv.second);
        }
    }
    return *out.Serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no kind byte, and a reply longer than wire_unit_t takes is skipped.
    if (size == 0 || size - 1 > wire_unit_t::max_bytes)
        return 0;
    // The first byte modulo 3 picks the client: 4 gives 1, the config reply.
    const int kind = data[0] % 3;
    const std::string wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    const reply_t first = parse(kind, wire);
    if (!first.ok)
        return 0;
    size_t bytes = 0;
    for (const auto& kv : first.params)
        bytes += kv.first.size() + kv.second.size();
    // Parameters may not hold more bytes than the reply had, and each right must account for at
    // least 8 of its bytes.
    FUZZ_CHECK(bytes <= wire.size() && first.rights.size() <= wire.size() / 8);
    // Round trip: the encoded reply must parse to an equal reply_t.
    FUZZ_CHECK(parse(kind, encode(kind, first)) == first);
    return 0;
}
