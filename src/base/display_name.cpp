#include "base/display_name.h"

#include <cstdio>

#include <glib.h>

namespace pel_utils {

namespace {

bool end_blank(gunichar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Holds anything display_path must escape: a backslash, a control character
// or white space at either end; the bytes are UTF-8.
bool needs_escape(const std::string& text) {
    if (text.empty())
        return false;
    if (end_blank(static_cast<unsigned char>(text.front())) || end_blank(static_cast<unsigned char>(text.back())))
        return true;
    for (const gchar* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '\\' || g_unichar_iscntrl(c))
            return true;
    }
    return false;
}

void append_hex(std::string& out, const char* format, unsigned value) {
    char code[16];
    std::snprintf(code, sizeof code, format, value);
    out += code;
}

} // namespace

std::string display_path(const std::string& bytes) {
    const bool text = g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    if (text && !needs_escape(bytes))
        return bytes;
    // The blanks at the ends, to be shown as codes; a name of blanks only is
    // all ends.
    std::string::size_type first = bytes.find_first_not_of(' ');
    if (first == std::string::npos)
        first = bytes.size();
    const std::string::size_type last = bytes.find_last_not_of(' ');
    const std::string::size_type after = last == std::string::npos ? 0 : last + 1;
    std::string out;
    std::string::size_type at = 0;
    while (at < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        const gchar* here = bytes.data() + at;
        const gssize left = static_cast<gssize>(bytes.size() - at);
        const gunichar c = g_utf8_get_char_validated(here, left);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // No UTF-8 here: this byte alone.
            append_hex(out, "\\x%02x", byte);
            ++at;
            continue;
        }
        const std::string::size_type length = static_cast<std::string::size_type>(g_utf8_next_char(here) - here);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x80 && g_unichar_iscntrl(c)) {
            append_hex(out, "\\x%02x", static_cast<unsigned>(c));
        } else if (g_unichar_iscntrl(c)) {
            append_hex(out, "\\u%04x", static_cast<unsigned>(c));
        } else if (c == ' ' && (at < first || at >= after)) {
            out += "\\x20";
        } else {
            out.append(here, length);
        }
        at += length;
    }
    return out;
}

std::string display_name(const std::string& bytes) {
    // Text is shown as it is, also where file names are in another set: a
    // journal record's own words are UTF-8 whatever the name in it.
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    gchar* shown = g_filename_display_name(bytes.c_str());
    const std::string out = shown;
    g_free(shown);
    return out;
}

} // namespace pel_utils
