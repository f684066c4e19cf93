#pragma once
// The text under the quarantine's size limit: the share of the free space,
// as a number with one decimal and its unit.
#include <cstdint>
#include <string>

namespace pel {

// `percent` of `available` bytes, cut to whole bytes, e.g. "5.0 GB".
std::string quarantine_size_text(uint64_t available, double percent);

} // namespace pel
