#pragma once
// The wire's 4-byte big-endian integers, for building and checking bytes.
#include <cstdint>
#include <string>

inline std::string Be32(uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return std::string(b, 4);
}

// The first four bytes of `s`, which must hold them.
inline uint32_t ReadBe32(const std::string& s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}
