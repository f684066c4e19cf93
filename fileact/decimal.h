#pragma once
// Whole numbers written in decimal, read back strictly: digits only (a minus
// sign first for a signed one), no blanks, no leading zero, no "-0",
// nothing left over, in range: each number has one way to be written.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace fileact {

boost::optional<uint64_t> unsigned_decimal(const std::string& text);
boost::optional<int64_t> signed_decimal(const std::string& text);

} // namespace fileact
