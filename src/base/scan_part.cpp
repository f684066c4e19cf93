#include "base/scan_part.h"

#include "base/pel_error.h"

namespace pel {

namespace {

const std::string::size_type max_request_length = 64;
// Enough for max_count; a longer run of digits is no count of ours.
const std::string::size_type max_digits = 6;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

[[noreturn]] void refuse(const std::string& text) { throw pel_error_t("", "not a part of a scan: " + text); }

// The number written at text[from, to), decimal digits only.
unsigned number_at(const std::string& text, std::string::size_type from, std::string::size_type to) {
    if (to <= from || to - from > max_digits)
        refuse(text);
    unsigned n = 0;
    for (std::string::size_type i = from; i < to; ++i) {
        if (!ascii_digit(text[i]))
            refuse(text);
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return n;
}

// "N:M" at text[from, end).
void share_at(const std::string& text, std::string::size_type from, unsigned max, unsigned& number, unsigned& count) {
    const std::string::size_type colon = text.find(':', from);
    if (colon == std::string::npos)
        refuse(text);
    const unsigned n = number_at(text, from, colon);
    const unsigned m = number_at(text, colon + 1, text.size());
    if (n < 1 || n > m || m > max)
        refuse(text);
    number = n;
    count = m;
}

} // namespace

std::string scan_part_t::text() const { return request + ":" + std::to_string(number) + ":" + std::to_string(count); }

scan_part_t scan_part_t::parse(const std::string& text) {
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > max_request_length)
        refuse(text);
    for (std::string::size_type i = 0; i < colon; ++i)
        if (!ascii_alnum(text[i]))
            refuse(text);
    scan_part_t part;
    share_at(text, colon + 1, max_count, part.number, part.count);
    part.request = text.substr(0, colon);
    return part;
}

void parse_share(const std::string& text, unsigned max, unsigned& number, unsigned& count) {
    share_at(text, 0, max, number, count);
}

} // namespace pel
