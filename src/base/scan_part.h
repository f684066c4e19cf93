#pragma once
// One start's share of a scan request too large for one command line. The
// file manager starts the program as often as the system's limit on a
// command line needs for one pick, each start with "--part=ID:N:M": part N
// of the M parts of the request ID. ID is a random word that no other
// request carries, so that the program scans the parts of one pick, and
// only those, as one request.
#include <string>

namespace pel {

struct scan_part_t {
    // The most parts one request may come in: far more than the largest
    // selection needs, and a bound on what a peer makes the program keep.
    static const unsigned max_count = 100000;

    // Empty for a request that came whole.
    std::string request;
    unsigned number = 1;
    unsigned count = 1;

    bool whole() const { return request.empty(); }
    // "ID:N:M", as parse reads it.
    std::string text() const;

    // Reads "ID:N:M": ID of 1 to 64 letters and digits, then 1 <= N <= M <=
    // max_count, in decimal digits. Throws pel_error_t naming the text for
    // anything else.
    static scan_part_t parse(const std::string& text);
};

// "N:M", 1 <= N <= M <= max: share N of M. Throws pel_error_t naming the
// text for anything else.
void parse_share(const std::string& text, unsigned max, unsigned& number, unsigned& count);

} // namespace pel
