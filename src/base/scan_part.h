#pragma once
// One start's share of a scan request too large for one command line. The
// file manager starts the program as often as the system's limit on a
// command line needs for one pick, each start with "--part=ID:N:M:F": part N
// of the M parts of the request ID, which holds F files in all. ID is a
// random word that no other request carries, so that the program scans the
// parts of one pick, and only those, as one request; F lets it say how many
// files a part that never came held. A start whose paths are more than one
// command to the running program carries makes a request of its own in the
// same way: one part, in several pieces.
#include <string>

namespace pel {

struct scan_part_t {
    // The most parts one request may come in: far more than the largest
    // selection needs, and a bound on what a peer makes the program keep.
    static const unsigned max_count = 100000;
    // The most files one request may say it holds: far more than any
    // command line carries; a bound on a number a peer sends.
    static const unsigned max_files = 999999999;

    // Empty for a request that came whole.
    std::string request;
    unsigned number = 1;
    unsigned count = 1;
    // The files of the whole request, as its sender counted them; 0 when it
    // did not say (a file manager's module of an older release).
    unsigned files = 0;

    bool whole() const { return request.empty(); }
    // "ID:N:M", the part without its count of files, as the command socket
    // carries it (the count travels beside it).
    std::string text() const;

    // Reads "ID:N:M" or "ID:N:M:F": ID of 1 to 64 letters and digits, then
    // 1 <= N <= M <= max_count and 1 <= F <= max_files, in decimal digits.
    // Throws pel_error_t naming the text for anything else.
    static scan_part_t parse(const std::string& text);

    // A word for a new request: 128 random bits in hexadecimal, which no
    // other request carries by chance. Not a secret: anyone of this user may
    // ask the program to scan anything.
    static std::string new_request_id();
};

// A count of files "F", 1 <= F <= scan_part_t::max_files. Throws pel_error_t
// naming the text for anything else.
unsigned parse_files(const std::string& text);

// "N:M", 1 <= N <= M <= max: share N of M. Throws pel_error_t naming the
// text for anything else.
void parse_share(const std::string& text, unsigned max, unsigned& number, unsigned& count);

} // namespace pel
