/*
 * Reads and writes the "ID:N:M[:F]" text that names one start's share of a scan request, and makes
 * new request ids. parse splits the text at its first three colons, checks the ID itself, and
 * hands "N:M" to share_at and "F" to files_at. Both of these rest on number_at, and every refusal
 * throws pel_error_t through refuse. parse_share and parse_files apply the same checks to text
 * that comes without an ID. text() writes back only "ID:N:M".
 */
#include "base/scan_part.h"

#include <cstdio>
#include <random>

#include "base/pel_error.h"

namespace pel {

namespace {

// The largest ID length; parse compares it with the first colon's position, which equals the ID's
// length.
const std::string::size_type max_request_length = 64;
// Enough for max_count; a longer run of digits is no count of ours.
const std::string::size_type max_digits = 6;
// Enough for max_files.
const std::string::size_type max_files_digits = 9;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

[[noreturn]] void refuse(const std::string& text) { throw pel_error_t("", "not a part of a scan: " + text); }

// The number written at text[from, to), decimal digits only.
unsigned number_at(const std::string& text, std::string::size_type from, std::string::size_type to,
                   std::string::size_type digits = max_digits) {
    // An empty run is refused. The cap on digits also keeps n below overflow: 6 digits give at
    // most 999999, and 9 give at most 999999999, both within 32 bits. Leading zeros pass, so "007"
    // reads as 7.
    if (to <= from || to - from > digits)
        refuse(text);
    unsigned n = 0;
    for (std::string::size_type i = from; i < to; ++i) {
        if (!ascii_digit(text[i]))
            refuse(text);
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return n;
}

// "N:M" at text[from, to).
void share_at(const std::string& text, std::string::size_type from, std::string::size_type to, unsigned max,
              unsigned& number, unsigned& count) {
    const std::string::size_type colon = text.find(':', from);
    // A colon found at or after `to` lies outside this range, for example in the files part, so
    // the range holds no share and is refused.
    if (colon == std::string::npos || colon >= to)
        refuse(text);
    const unsigned n = number_at(text, from, colon);
    const unsigned m = number_at(text, colon + 1, to);
    // For example, "0:3" and "4:3" are refused, and so is any M above max; "2:5" gives share 2 of
    // 5.
    if (n < 1 || n > m || m > max)
        refuse(text);
    number = n;
    count = m;
}

// "F" at text[from, to).
unsigned files_at(const std::string& text, std::string::size_type from, std::string::size_type to) {
    const unsigned f = number_at(text, from, to, max_files_digits);
    // Nine digits can write exactly max_files, so only 0 is caught by the lower bound here.
    if (f < 1 || f > scan_part_t::max_files)
        refuse(text);
    return f;
}

} // namespace

std::string scan_part_t::text() const { return request + ":" + std::to_string(number) + ":" + std::to_string(count); }

scan_part_t scan_part_t::parse(const std::string& text) {
    const std::string::size_type colon = text.find(':');
    // A colon at 0 means an empty ID; one past 64 means an ID that is too long.
    if (colon == std::string::npos || colon == 0 || colon > max_request_length)
        refuse(text);
    for (std::string::size_type i = 0; i < colon; ++i)
        if (!ascii_alnum(text[i]))
            refuse(text);
    scan_part_t part;
    // N:M, and F after a third colon when given.
    const std::string::size_type share_colon = text.find(':', colon + 1);
    // For "ab12:2:5:40", the colons fall at 4, 6 and 8, so the share is "2:5" and F is "40". For
    // "ab:1:2:3:4", the F range is "3:4", which number_at refuses at its colon. With no second
    // colon, share_at refuses the whole text.
    const std::string::size_type files_colon =
        share_colon == std::string::npos ? std::string::npos : text.find(':', share_colon + 1);
    const std::string::size_type share_end = files_colon == std::string::npos ? text.size() : files_colon;
    share_at(text, colon + 1, share_end, max_count, part.number, part.count);
    // Without a third colon, files keeps 0, meaning the sender did not say.
    if (files_colon != std::string::npos)
        part.files = files_at(text, files_colon + 1, text.size());
    part.request = text.substr(0, colon);
    return part;
}

std::string scan_part_t::new_request_id() {
    std::random_device random;
    char id[33];
    // Each call gives an unsigned int, printed as at least eight hex digits; id holds 32
    // characters and the terminating null, and snprintf cuts off anything longer.
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", random(), random(), random(), random());
    return id;
}

void parse_share(const std::string& text, unsigned max, unsigned& number, unsigned& count) {
    // The whole text must be the share, and the caller supplies the upper bound in place of
    // max_count.
    share_at(text, 0, text.size(), max, number, count);
}

unsigned parse_files(const std::string& text) { return files_at(text, 0, text.size()); }

} // namespace pel
