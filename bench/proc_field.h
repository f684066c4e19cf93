#pragma once
// Figures the kernel keeps of a process: "Key:   123 kB" lines of
// /proc/<pid>/status and /proc/<pid>/smaps_rollup.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// The number after `key` (with its colon) on its line of `file`; -1 when
// there is no such line.
inline long proc_field(const std::string& file, const char* key) {
    std::ifstream in(file);
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

} // namespace bench
