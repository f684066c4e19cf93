// A string map's file, as a damaged or hostile per-user state file may hold
// it. Loading either gives the file's pairs or the defaults, and what is
// loaded, stored and loaded again is the same map.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/storable_map.h"
#include "fuzz_check.h"

namespace {

// Files go to memory when it can hold them: the store syncs every write.
std::string scratch_dir() {
    static std::string dir;
    if (dir.empty()) {
        char shm[] = "/dev/shm/kavex-fuzz-XXXXXX";
        char tmp[] = "/tmp/kavex-fuzz-XXXXXX";
        const char* made = mkdtemp(shm);
        if (!made)
            made = mkdtemp(tmp);
        if (!made)
            std::abort();
        dir = made;
        std::atexit([] {
            unlink((dir + "/map").c_str());
            rmdir(dir.c_str());
        });
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratch_dir() + "/map";
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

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
