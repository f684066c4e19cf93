// A named path list as the scan-mode file holds it, which a damaged or
// hostile per-user state file may garble. Reading fails only with an
// exception, keeps no more than the input could hold and never yields an
// unknown list type; what is read, written and read again is the same list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "path_archive.h"
#include "scanner/path_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel::path_list_t list;
    if (!fuzz::read_archive(text, list))
        return 0;
    FUZZ_CHECK(list.type() >= pel::path_list_t::fixed && list.type() <= pel::path_list_t::disks);
    fuzz::check_paths_fit(list.get_store(), list.name().size(), size);

    pel::path_list_t again;
    FUZZ_CHECK(fuzz::read_back(list, again));
    FUZZ_CHECK(again.name() == list.name() && again.type() == list.type() && again.get_store() == list.get_store());
    return 0;
}
