#pragma once
// Watches the allocations made while armed: the largest single one, to show
// that an announced length is not allocated, and the most bytes held at
// once, to show that something large is held once and not copied.
#include <cstddef>

namespace alloc_probe {
void arm();
size_t largest();
// The most bytes held at any moment since arm() beyond those held when it
// was called, by every thread.
size_t peak_held();
} // namespace alloc_probe
