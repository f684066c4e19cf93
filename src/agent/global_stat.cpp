/*
 * Holds eleven 64-bit counters indexed by counter_t, starting at zero, with element-wise addition,
 * subtraction that stops at zero, and equality.
 */
#include "agent/global_stat.h"

#include <cassert>

namespace pel {

global_stat_t::global_stat_t() { clear(); }

std::uint64_t& global_stat_t::operator[](std::size_t index) {
    // The index must be below size, and only an assert checks this.
    assert(index < size);
    return counters_[index];
}

const std::uint64_t& global_stat_t::operator[](std::size_t index) const {
    assert(index < size);
    return counters_[index];
}

void global_stat_t::clear() {
    for (std::uint64_t& c : counters_)
        c = 0;
}

global_stat_t& global_stat_t::operator+=(const global_stat_t& other) {
    // Addition is plain uint64 arithmetic, one counter at a time.
    for (std::size_t i = 0; i < size; ++i)
        counters_[i] += other.counters_[i];
    return *this;
}

global_stat_t& global_stat_t::operator-=(const global_stat_t& other) {
    for (std::size_t i = 0; i < size; ++i)
        counters_[i] = counters_[i] > other.counters_[i] ? counters_[i] - other.counters_[i] : 0;
    return *this;
}

bool global_stat_t::operator==(const global_stat_t& other) const {
    for (std::size_t i = 0; i < size; ++i)
        if (counters_[i] != other.counters_[i])
            return false;
    return true;
}

bool global_stat_t::operator!=(const global_stat_t& other) const { return !(*this == other); }

} // namespace pel
