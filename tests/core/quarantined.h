#pragma once
// The original names of the files in a home's quarantine, and entries laid
// into a quarantine as this program stores them.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "quarantine/info_file_text.h"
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

// The file moved from `original` stored in the folder `store` as `name`,
// beside its information; returns the information file's path.
inline std::string put_entry(const std::string& store, const std::string& name, const std::string& original) {
    pel::qu_file_t::qu_file_status_t status;
    status.time = 1700000000;
    status.arrival = status.time;
    status.quarantine_name = store + "/" + name;
    status.original_name = original;
    status.mode = 0100644;
    status.uid = ::getuid();
    status.gid = ::getgid();
    status.report = original + " infected with EICAR-Test-File\n";
    std::ofstream(status.quarantine_name) << "content of " << original << "\n";
    std::ofstream(status.quarantine_name + "__file_info") << pel::make_info_file_text(status);
    return status.quarantine_name + "__file_info";
}

} // namespace app_test
