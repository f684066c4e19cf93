// The on-access monitor's counters reply. Reading either gives the counters
// or fails with an archive error; counters written by the monitor's archive
// library read back the same.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>

#include "sockets/archive_error.h"
#include "monitor/sp_ipc.h"
#include "fuzz_check.h"

using namespace kavex::ipc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::stringbuf in(input, std::ios::in);
    sp_ipc_t::counters_t counters;
    try {
        counters = read_counters(in, 1024 * 1024);
    } catch (const archive_error_t&) {
        return 0;
    }
    FUZZ_CHECK(counters.size() <= size);

    std::map<int, unsigned long> plain;
    for (const auto& kv : counters)
        plain.emplace(static_cast<int>(kv.first), kv.second);
    std::ostringstream out;
    {
        boost::archive::text_oarchive ar(out);
        ar << plain;
    }
    std::stringbuf again_in(out.str(), std::ios::in);
    FUZZ_CHECK(read_counters(again_in, 1024 * 1024) == counters);
    return 0;
}
