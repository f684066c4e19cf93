#pragma once
// Holds a mutex_wrapper_t for the life of a scope.
#include "base/mutex_wrapper.h"

namespace pel {

class mutex_block_t {
public:
    // The label, file and line only help when reading a core dump.
    mutex_block_t(mutex_wrapper_t& wrapper, const char* label, const char* file, int line)
        : wrapper_(wrapper), label_(label), file_(file), line_(line) {
        wrapper_.lock();
    }
    ~mutex_block_t() { wrapper_.unlock(); }

    mutex_block_t(const mutex_block_t&) = delete;
    mutex_block_t& operator=(const mutex_block_t&) = delete;

private:
    mutex_wrapper_t& wrapper_;
    const char* label_;
    const char* file_;
    int line_;
};

} // namespace pel
