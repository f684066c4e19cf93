// A string map's file, as a damaged or hostile per-user state file may hold
// it. Loading either gives the file's pairs or the defaults, and what is
// loaded, stored and loaded again is the same map.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/storable_map.h"
#include "fuzz_check.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kavex_fuzz::scratch_file("map", data, size);

    const pel::storable_map_t::map_t defaults = {{"ESMode", "0"}, {"ConfirmQuit", "1"}};
    pel::storable_map_t loaded(path, defaults);
    size_t bytes = 0;
    for (const auto& kv : loaded.data())
        bytes += kv.first.size() + kv.second.size();
    FUZZ_CHECK(loaded.data() == defaults || bytes <= size);

    loaded.store();
    pel::storable_map_t again(path, {{"other", "default"}});
    FUZZ_CHECK(again.data() == loaded.data());
    return 0;
}
