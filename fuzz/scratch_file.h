#pragma once
// A file in a private scratch directory that a target fills with its input,
// for readers that take a path. The directory goes to memory when it can
// (stores sync every write) and is removed at exit with the files the target
// named.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"

namespace kavex_fuzz {

struct scratch_t {
    std::string dir;
    std::set<std::string> names;
};

inline scratch_t& scratch() {
    static scratch_t s;
    if (s.dir.empty()) {
        char shm[] = "/dev/shm/kavex-fuzz-XXXXXX";
        char tmp[] = "/tmp/kavex-fuzz-XXXXXX";
        const char* made = mkdtemp(shm);
        if (!made)
            made = mkdtemp(tmp);
        if (!made)
            abort();
        s.dir = made;
        atexit([] {
            for (const std::string& name : scratch().names)
                unlink((scratch().dir + "/" + name).c_str());
            rmdir(scratch().dir.c_str());
        });
    }
    return s;
}

// Writes the input to the scratch file `name` and returns its path.
inline std::string scratch_file(const std::string& name, const uint8_t* data, size_t size) {
    scratch().names.insert(name);
    const std::string path = scratch().dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, f) == size);
    fclose(f);
    return path;
}

} // namespace kavex_fuzz
