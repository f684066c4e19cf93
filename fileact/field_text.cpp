/*
 * Writes and reads length-prefixed fields. put_field appends the key, a blank, the byte count, a
 * line feed, the value and a line feed. field_reader_t walks one text with a single offset, takes
 * fields in the order its caller asks for them, and throws std::invalid_argument on any mismatch.
 */
#include "fileact/field_text.h"

#include <stdexcept>

#include "fileact/decimal.h"

namespace fileact {

void put_field(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += ' ';
    text += std::to_string(value.size());
    text += '\n';
    text += value;
    text += '\n';
}

void field_reader_t::bad(const std::string& why) const {
    throw std::invalid_argument(std::string("bad ") + what_ + ": " + why);
}

bool field_reader_t::next_is(const char* key) const {
    const std::string head = std::string(key) + ' ';
    // compare with a count past the end compares only what is left, so a key near the end of the
    // text simply does not match; at_ never passes the text's size.
    return text_.compare(at_, head.size(), head) == 0;
}

std::string field_reader_t::take(const char* key) {
    const std::string head = std::string(key) + ' ';
    if (text_.compare(at_, head.size(), head) != 0)
        bad(std::string("no ") + key);
    at_ += head.size();
    const std::string::size_type end = text_.find('\n', at_);
    if (end == std::string::npos)
        bad(std::string("no length of ") + key);
    const boost::optional<uint64_t> length = unsigned_decimal(text_.substr(at_, end - at_));
    at_ = end + 1;
    // The length must leave room for the closing line feed: with 3 bytes left after the length
    // line, at most 2 value bytes are accepted, so text_[at_] below stays in range.
    if (!length || *length >= text_.size() - at_)
        bad(std::string("bad length of ") + key);
    const std::size_t n = static_cast<std::size_t>(*length);
    const std::string value = text_.substr(at_, n);
    at_ += n;
    if (text_[at_] != '\n')
        bad(std::string("no end of ") + key);
    ++at_;
    return value;
}

uint64_t field_reader_t::unsigned_number(const char* key, uint64_t high) {
    const boost::optional<uint64_t> n = unsigned_decimal(take(key));
    if (!n || *n > high)
        bad(std::string("bad ") + key);
    return *n;
}

int64_t field_reader_t::signed_number(const char* key) {
    const boost::optional<int64_t> n = signed_decimal(take(key));
    if (!n)
        bad(std::string("bad ") + key);
    return *n;
}

bool field_reader_t::flag(const char* key) {
    const std::string text = take(key);
    // Only the exact texts "0" and "1" are flags; "01", "true" or an empty value are refused.
    if (text != "0" && text != "1")
        bad(std::string("bad ") + key);
    return text == "1";
}

} // namespace fileact
