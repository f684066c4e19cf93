#pragma once
// Records the largest single allocation made while armed, to show that an
// announced length is not allocated.
#include <cstddef>

namespace alloc_probe {
void arm();
size_t largest();
} // namespace alloc_probe
