/*
 * Parses text archive tokens with every single byte going through take, which enforces the cap and
 * feeds the optional capture. Number parsing uses peek to stop at the first non-digit without
 * taking it. Strings are read in bulk after their length has been checked against the bytes still
 * allowed, so a huge claimed length fails before anything is allocated. End of stream or a stream
 * failure becomes an archive_error_t carrying the socket's errno text when there is one, and
 * malformed input becomes one with its reason.
 */
#include "sockets/text_archive_reader.h"

#include <algorithm>
#include <limits>

#include "sockets/archive_error.h"
#include "sockets/socket_stream.h"

namespace kavex {
namespace ipc {

namespace {

const char signature[] = "serialization::archive";
// The terminating zero byte of the literal is not part of the signature.
const std::size_t signature_length = sizeof signature - 1;
const unsigned long long oldest_version = 9;
const unsigned long long newest_version = 18;

bool is_blank(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

} // namespace

text_archive_reader_t::text_archive_reader_t(std::streambuf& in, std::size_t cap, std::string* capture)
    : in_(in), cap_(cap), used_(0), capture_(capture) {}

// Returns the next byte as 0 to 255 without taking it, or -1 at end or failure; the unsigned char
// cast keeps bytes above 127 apart from -1.
int text_archive_reader_t::peek() {
    const std::streambuf::int_type c = in_.sgetc();
    return std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())
               ? -1
               : static_cast<unsigned char>(std::streambuf::traits_type::to_char_type(c));
}

int text_archive_reader_t::take() {
    const int c = peek();
    if (c < 0)
        stream_failed();
    // The cap is checked before the byte is taken, so at most cap_ bytes are ever consumed.
    if (used_ >= cap_)
        throw archive_error_t("archive too large");
    in_.sbumpc();
    ++used_;
    if (capture_)
        capture_->push_back(static_cast<char>(c));
    return c;
}

void text_archive_reader_t::skip_blanks() {
    // peek's -1 is not a blank, so the end of the stream stops this loop without throwing.
    while (is_blank(peek()))
        take();
}

void text_archive_reader_t::stream_failed() {
    const std::string detail = stream_failure_text(in_);
    throw archive_error_t(detail.empty() ? "input stream error" : "input stream error: " + detail);
}

void text_archive_reader_t::malformed(const std::string& why) { throw archive_error_t("malformed archive: " + why); }

unsigned long long text_archive_reader_t::digits(unsigned long long max) {
    const int first = peek();
    if (first < 0)
        stream_failed();
    if (!is_digit(first))
        malformed("number expected");
    unsigned long long v = 0;
    while (is_digit(peek())) {
        const unsigned d = static_cast<unsigned>(take() - '0');
        // v * 10 + d fits max exactly when v <= (max - d) / 10. For example, with max 255, v 25
        // and d 6, (255 - 6) / 10 is 24, so 256 is refused; with d 5 the bound is 25, so 255
        // passes.
        if (v > (max - d) / 10)
            malformed("number out of range");
        v = v * 10 + d;
    }
    return v;
}

unsigned long long text_archive_reader_t::unsigned_value(unsigned long long max) {
    skip_blanks();
    return digits(max);
}

long long text_archive_reader_t::signed_value(long long min, long long max) {
    skip_blanks();
    if (peek() == '-') {
        take();
        // The magnitude of min fits an unsigned long long even for LLONG_MIN.
        const unsigned long long magnitude = digits(0ULL - static_cast<unsigned long long>(min));
        // 0ULL - magnitude wraps back to the negative value, for example "-7" with min -10 gives
        // -7, and "-0" reads as 0.
        return magnitude == 0 ? 0 : static_cast<long long>(0ULL - magnitude);
    }
    return static_cast<long long>(digits(static_cast<unsigned long long>(max)));
}

std::string text_archive_reader_t::string_value() {
    const unsigned long long length = unsigned_value(std::numeric_limits<unsigned long long>::max());
    // One separator byte follows the length; refuse a length that cannot fit
    // in what may still be taken before allocating anything.
    if (length >= cap_ - std::min(cap_, used_))
        throw archive_error_t("archive too large");
    if (!is_blank(take()))
        malformed("blank expected after a string length");
    // The allocation happens only after the length check above, so it is bounded by the cap.
    std::string s;
    s.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < s.size()) {
        // sgetn bypasses take, so used_ and capture_ are updated once after the loop, and the
        // length check already kept used_ within cap_. A return of 0 before the string is complete
        // means the stream ended.
        const std::streamsize n = in_.sgetn(&s[got], static_cast<std::streamsize>(s.size() - got));
        if (n <= 0)
            stream_failed();
        got += static_cast<std::size_t>(n);
    }
    used_ += got;
    if (capture_)
        capture_->append(s);
    return s;
}

unsigned long long text_archive_reader_t::count() {
    const unsigned long long n = unsigned_value(std::numeric_limits<unsigned long long>::max());
    // For example, with cap 1000 and 990 bytes used, a count of 11 is refused before any item is
    // read.
    if (n > cap_ - std::min(cap_, used_))
        malformed("item count out of range");
    return n;
}

void text_archive_reader_t::class_info() {
    const unsigned long long tracking = unsigned_value(std::numeric_limits<unsigned long long>::max());
    const unsigned long long version = unsigned_value(std::numeric_limits<unsigned long long>::max());
    // Anything but zero for either value is refused.
    if (tracking != 0 || version != 0)
        malformed("unexpected tracking flag or class version");
}

void text_archive_reader_t::header() {
    const unsigned long long length = unsigned_value(std::numeric_limits<unsigned long long>::max());
    // The length and its single following blank are checked before any signature byte is read.
    if (length != signature_length || !is_blank(take()))
        throw archive_error_t("invalid signature");
    std::string s;
    for (std::size_t i = 0; i < signature_length; ++i)
        s.push_back(static_cast<char>(take()));
    if (s != signature)
        throw archive_error_t("invalid signature");
    const unsigned long long version = unsigned_value(std::numeric_limits<unsigned long long>::max());
    // Versions below 9 or above 18 are refused.
    if (version < oldest_version || version > newest_version)
        throw archive_error_t("unsupported version");
}

} // namespace ipc
} // namespace kavex
