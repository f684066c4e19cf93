#pragma once
// Capacity of the file system holding a path.
#include <cstdint>

namespace pel_utils {

struct fs_info_t {
    uint64_t total = 0;
    uint64_t available = 0; // to an unprivileged user
    uint64_t used = 0;
};

// All zero (after a warning in the log) when statfs fails; a null path
// throws std::logic_error.
fs_info_t fs_info(const char* path);

} // namespace pel_utils
