/*
 * Counts the heap use of the whole test program by replacing the global new and delete operators,
 * which pass through allocate and release here. The counter of bytes held moves on every call; the
 * largest single request and the highest count are recorded only after arm(). arm() sets the
 * baseline, and largest() and peak_held() read the figures gathered since then.
 */
#include "alloc_probe.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> largest_size(0);
std::atomic<bool> armed(false);
// Bytes held now, and the most held since arm(); the block's usable size,
// which is what its free gives back.
std::atomic<long long> held(0);
std::atomic<long long> held_at_arm(0);
std::atomic<long long> most_held(0);

void* allocate(size_t n) {
    // A zero-byte request asks for one byte, because malloc(0) may return null and would then be
    // taken as running out of memory.
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    // Counting the block's usable size, and doing so even while unarmed, keeps held matched with
    // release, which always subtracts that same size.
    const long long now = held += static_cast<long long>(::malloc_usable_size(p));
    if (armed.load(std::memory_order_relaxed)) {
        size_t seen = largest_size.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once n is no larger or is stored;
        // threads racing here can only raise the maximum.
        while (n > seen && !largest_size.compare_exchange_weak(seen, n)) {
        }
        long long most = most_held.load(std::memory_order_relaxed);
        while (now > most && !most_held.compare_exchange_weak(most, now)) {
        }
    }
    return p;
}

void release(void* p) {
    if (!p)
        return;
    held -= static_cast<long long>(::malloc_usable_size(p));
    std::free(p);
}
} // namespace

void alloc_probe::arm() {
    largest_size = 0;
    // Both values come from the count at this moment, so peak_held() starts at zero until more
    // bytes are held.
    held_at_arm = held.load();
    most_held = held.load();
    armed = true;
}

size_t alloc_probe::largest() { return largest_size.load(); }

size_t alloc_probe::peak_held() {
    // Anything at or below the baseline gives zero; for example, 500 at arm and a high of 1200
    // give 700.
    const long long extra = most_held.load() - held_at_arm.load();
    return extra > 0 ? static_cast<size_t>(extra) : 0;
}

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
// The nothrow forms turn the bad_alloc thrown by allocate into a null result.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
