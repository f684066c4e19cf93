#pragma once
// Records of fields that any byte may stand in (a path may hold line feeds):
// each field as its key, a blank, its length in bytes and a line feed, the
// bytes and a line feed, in an order the record's reader knows. Read back
// strictly, as outside input: a field of another key, a bad length or a
// missing end is refused.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace fileact {

void put_field(std::string& text, const char* key, const std::string& value);

class field_reader_t {
public:
    // `what` names the record in the refusals ("bad <what>: ...").
    field_reader_t(const std::string& text, const char* what) : text_(text), what_(what) {}

    // Throws std::invalid_argument.
    std::string take(const char* key);
    // Whether the next field has this key.
    bool next_is(const char* key) const;
    uint64_t unsigned_number(const char* key, uint64_t high);
    int64_t signed_number(const char* key);
    bool flag(const char* key);
    bool at_end() const { return at_ == text_.size(); }
    [[noreturn]] void bad(const std::string& why) const;

private:
    const std::string& text_;
    const char* what_;
    std::size_t at_ = 0;
};

} // namespace fileact
