/*
 * Turns configuration keys and values into log text: shown_conf_text cuts at shown_conf_length
 * bytes, backing off to a character boundary, then escapes control bytes one at a time;
 * loggable_conf_value masks password-named keys before that.
 */
#include "conf/conf_log_mask.h"

#include <cstdio>

#include <boost/algorithm/string/predicate.hpp>

namespace pel {

namespace {

// UTF-8 continuation bytes carry the top bits 10, so a cut placed before one would split a
// character.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void append_shown(std::string& out, char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    // Bytes from 0x80 up pass unchanged, which keeps multibyte characters whole.
    if (byte < 0x20 || byte == 0x7f) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += escaped;
        return;
    }
    out += c;
}

} // namespace

std::string shown_conf_text(const std::string& text) {
    std::string::size_type end = text.size();
    // Example: a two-byte character at bytes 63 and 64 leaves text[64] a continuation byte, so end
    // drops to 63 and that character is left out.
    if (end > shown_conf_length) {
        end = shown_conf_length;
        // A character of several bytes is shown whole or not at all.
        while (end > 0 && continuation_byte(text[end]))
            --end;
    }
    std::string out;
    for (std::string::size_type i = 0; i < end; ++i)
        append_shown(out, text[i]);
    if (end < text.size())
        out += "...";
    return out;
}

std::string loggable_conf_value(const std::string& key, const std::string& value) {
    if (boost::algorithm::icontains(key, "pass"))
        return "********";
    return shown_conf_text(value);
}

} // namespace pel
