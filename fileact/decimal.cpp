/*
 * Reads decimal text strictly. unsigned_decimal checks the form, then adds digit by digit with an
 * overflow test. signed_decimal strips one minus sign, reads the rest the same way and fits it
 * into int64_t.
 */
#include "fileact/decimal.h"

#include <limits>

namespace fileact {

boost::optional<uint64_t> unsigned_decimal(const std::string& text) {
    // One way to write each number: no leading zero.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        return boost::none;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return boost::none;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The test comes before the multiplication, so value*10+digit never wraps:
        // 18446744073709551615 passes, and 18446744073709551616 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return boost::none;
        value = value * 10 + digit;
    }
    return value;
}

boost::optional<int64_t> signed_decimal(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const boost::optional<uint64_t> magnitude = unsigned_decimal(negative ? text.substr(1) : text);
    if (!magnitude)
        return boost::none;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!negative)
        return *magnitude <= limit ? boost::optional<int64_t>(static_cast<int64_t>(*magnitude)) : boost::none;
    // This refuses "-0" and anything below the int64_t minimum. A magnitude of 2^63 returns the
    // minimum directly because negating it as an int64_t would overflow.
    if (*magnitude == 0 || *magnitude > limit + 1)
        return boost::none;
    if (*magnitude == limit + 1)
        return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(*magnitude);
}

} // namespace fileact
