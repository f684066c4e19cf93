// The message library's field codec reading what a peer sent. The first byte
// gives the number of fields, the next bytes their types, the rest is the
// wire. Reading either gives the fields or fails with the library's
// exception, and the fields written again are the very bytes that were read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "utils/kx_exception.h"
#include "wire_unit.h"

namespace {

enum field_t { int32_field, int64_field, string_field, vector_field, buffer_field, bool_field, field_kinds };

struct value_t {
    field_t kind;
    uint64_t number = 0;
    std::string text;
    std::vector<std::string> list;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t count = data[0] % 16 + 1;
    if (size < 1 + count || size - 1 - count > wire_unit_t::max_bytes)
        return 0;
    const std::string wire(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

    std::vector<value_t> values;
    {
        wire_unit_t in(wire);
        try {
            for (size_t i = 0; i < count; ++i) {
                value_t v;
                v.kind = static_cast<field_t>(data[1 + i] % field_kinds);
                switch (v.kind) {
                case int32_field:
                    v.number = in.unit.GetInt32();
                    break;
                case int64_field:
                    v.number = in.unit.GetInt64();
                    break;
                case string_field:
                    v.text = in.unit.GetString();
                    break;
                case vector_field:
                    in.unit.GetVector(v.list);
                    break;
                case buffer_field:
                    // A raw piece of a length the reader knows beforehand.
                    v.text.resize(data[1 + i] >> 3);
                    in.unit.GetBuffer(v.text);
                    break;
                case bool_field:
                    v.number = in.unit.GetBool();
                    break;
                default:
                    break;
                }
                values.push_back(v);
            }
        } catch (const kavex::base::KxException&) {
            // Short or refused input: what was read before still round trips.
        }
    }

    kavex::ipc::KxDdpUnit out;
    bool has_bool = false;
    for (const value_t& v : values) {
        switch (v.kind) {
        case int32_field:
            out.AddInt32(static_cast<uint32_t>(v.number));
            break;
        case int64_field:
            out.AddInt64(v.number);
            break;
        case string_field:
            FUZZ_CHECK(out.AddString(v.text));
            break;
        case vector_field:
            FUZZ_CHECK(out.AddVector(v.list));
            break;
        case buffer_field:
            out.AddBuffer(v.text);
            break;
        case bool_field:
            has_bool = true;
            out.AddBool(v.number != 0);
            break;
        default:
            break;
        }
    }
    const std::string& written = *out.Serialize();
    FUZZ_CHECK(written.size() <= wire.size());
    // Any non-zero word reads as true and is written back as 1.
    if (!has_bool)
        FUZZ_CHECK(written == wire.substr(0, written.size()));
    return 0;
}
