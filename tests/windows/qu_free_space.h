#pragma once
// Puts a file system of the given size under the Quarantine page's
// measures; a total of 0 is what the system gives when statfs fails.
#include <cstdint>

#include "base/fs_info.h"
#include "windows/qu_file_list.h"

inline void set_qu_free_space(uint64_t total, uint64_t available) {
    pel::qu_fs_info_source() = [total, available](const char*) {
        pel_utils::fs_info_t info;
        info.total = total;
        info.available = available;
        return info;
    };
}
