#include "base/quoted_name.h"

#include <cstdint>
#include <cstdio>

#include <glib.h>

#include "base/display_name.h"
#include "base/look_alikes.h"

namespace pel_utils {

namespace {

void append_code(std::string& out, uint32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, c > 0xffff ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c));
    out += code;
}

bool ascii(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// One part of a shown path, between its slashes (or the whole text).
void append_part(std::string& out, const std::string& shown, std::size_t from, std::size_t to) {
    const bool plain = ascii(shown, from, to);
    // A name that could pass for another shows every character beyond
    // ASCII by its code.
    const bool passes_for_another = !plain && (mixes_scripts(shown.data() + from, to - from) ||
                                               reads_as_ascii_name(shown.data() + from, to - from));
    for (std::size_t at = from; at < to;) {
        const gchar* here = shown.data() + at;
        const gunichar c = g_utf8_get_char_validated(here, static_cast<gssize>(to - at));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // display_path gives valid UTF-8: this is never reached, and
            // would show the replacement character's code.
            append_code(out, 0xfffd);
            ++at;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(g_utf8_next_char(here) - here);
        if (c == '"')
            out += "\\x22";
        else if (c < 0x80)
            out += static_cast<char>(c);
        else if (passes_for_another || reads_as_punctuation(c))
            append_code(out, c);
        else
            out.append(here, length);
        at += length;
    }
}

} // namespace

std::string quoted_path(const std::string& bytes) {
    const std::string shown = display_path(bytes);
    std::string out = "\"";
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = shown.find('/', from);
        append_part(out, shown, from, slash == std::string::npos ? shown.size() : slash);
        if (slash == std::string::npos)
            break;
        out += '/';
        from = slash + 1;
    }
    return out + "\"";
}

} // namespace pel_utils
