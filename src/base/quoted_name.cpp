#include "base/quoted_name.h"

#include <cstdint>
#include <cstdio>

#include "base/display_name.h"

namespace pel_utils {

namespace {

// Quotes, slashes and dashes of other scripts and symbol sets.
bool looks_like_punctuation(uint32_t c) {
    switch (c) {
    case 0x00ab: // «
    case 0x00bb: // »
    case 0x02d7: // modifier minus
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015: // hyphens and dashes
    case 0x2018:
    case 0x2019:
    case 0x201a:
    case 0x201b:
    case 0x201c:
    case 0x201d:
    case 0x201e:
    case 0x201f: // quotation marks
    case 0x2032:
    case 0x2033:
    case 0x2035:
    case 0x2036: // primes
    case 0x2039:
    case 0x203a: // angle quotes
    case 0x2043: // hyphen bullet
    case 0x2044: // fraction slash
    case 0x2212: // minus sign
    case 0x2215: // division slash
    case 0x2571: // box drawing diagonal
    case 0x275d:
    case 0x275e: // ornamental quotes
    case 0x27cb: // rising diagonal
    case 0x29f8: // big solidus
    case 0x301d:
    case 0x301e:
    case 0x301f: // double prime quotes
    case 0xfe58:
    case 0xfe63: // small dashes
    case 0xff02: // fullwidth quote
    case 0xff0d: // fullwidth hyphen-minus
    case 0xff0f: // fullwidth solidus
        return true;
    default:
        return false;
    }
}

// The length of the UTF-8 sequence at `at` and its character; display_path
// gives valid UTF-8 only.
std::size_t decode(const std::string& s, std::size_t at, uint32_t& c) {
    const unsigned char b = static_cast<unsigned char>(s[at]);
    std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    if (at + n > s.size())
        n = s.size() - at;
    c = n == 1 ? b : b & (0xff >> (n + 1));
    for (std::size_t i = 1; i < n; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3f);
    return n;
}

} // namespace

std::string quoted_path(const std::string& bytes) {
    const std::string shown = display_path(bytes);
    std::string out = "\"";
    for (std::size_t at = 0; at < shown.size();) {
        uint32_t c = 0;
        const std::size_t n = decode(shown, at, c);
        if (c == '"') {
            out += "\\x22";
        } else if (looks_like_punctuation(c)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            out += code;
        } else {
            out.append(shown, at, n);
        }
        at += n;
    }
    return out + "\"";
}

} // namespace pel_utils
