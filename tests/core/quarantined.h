#pragma once
// The original names of the files in a home's quarantine.
#include <cstdint>
#include <string>
#include <vector>

#include "quarantine/quarantine.h"

namespace app_test {

inline std::vector<std::string> quarantined(const std::string& home) {
    pel::quarantine_t store(home + "/.kavex/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    std::vector<std::string> names;
    for (const auto& f : store.get_file_list())
        names.push_back(f->status.original_name);
    return names;
}

} // namespace app_test
