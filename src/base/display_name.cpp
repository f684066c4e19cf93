#include "base/display_name.h"

#include <cstdio>

#include <glib.h>

namespace pel_utils {

namespace {

bool end_blank(gunichar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct range_t {
    gunichar first;
    gunichar last;
};

// Characters a font draws as nothing (Unicode's default ignorable code
// points), beyond the format characters, which are among them: a joiner, a
// variation selector or a filler in a name would hide in it.
const range_t ignorable[] = {
    {0x034f, 0x034f},
    {0x115f, 0x1160},
    {0x17b4, 0x17b5},
    {0x180b, 0x180f},
    {0x2060, 0x206f},
    {0x3164, 0x3164},
    {0xfe00, 0xfe0f},
    {0xffa0, 0xffa0},
    {0xfff0, 0xfff8},
    {0xe0000, 0xe0fff},
    // Drawn as an empty cell, as a blank would be.
    {0x2800, 0x2800},
};

// Characters drawn as a slash: "home\u2215x" would read as the path of x in
// a folder "home".
const gunichar slash_look_alikes[] = {
    0x2044, // FRACTION SLASH
    0x2215, // DIVISION SLASH
    0x2571, // BOX DRAWINGS LIGHT DIAGONAL UPPER RIGHT TO LOWER LEFT
    0x27cb, // MATHEMATICAL RISING DIAGONAL
    0x29f8, // BIG SOLIDUS
    0xff0f, // FULLWIDTH SOLIDUS
};

// Combining marks drawn across the letter before them (Unicode's
// combining class "overlay": U+0335-U+0338, U+20D2, U+20E5, ...): "o" and
// U+0338 compose to nothing, yet read as "\u00f8".
const guint overlay_class = 1;

// Shown by its code wherever it stands: a format character (U+202E turns
// the rest of the name around, U+200B is not seen), a space other than the
// blank (a no-break space looks like a blank, or like nothing at an end),
// a line or paragraph separator, another character drawn as nothing, a
// mark drawn across its letter, which makes it look like another letter, or
// a character that looks like the slash between a path's folders.
bool coded_always(gunichar c) {
    // ASCII controls and the blank are dealt with apart.
    if (c < 0x80)
        return false;
    for (const gunichar slash : slash_look_alikes)
        if (c == slash)
            return true;
    if (static_cast<guint>(g_unichar_combining_class(c)) == overlay_class)
        return true;
    switch (g_unichar_type(c)) {
    case G_UNICODE_FORMAT:
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    default:
        break;
    }
    for (const range_t& r : ignorable)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// In a name that is not in composed form: a character composition would
// join to the one before it or replace (a combining mark, a Hangul vowel or
// final consonant, a singleton such as U+212B ANGSTROM SIGN), shown by its
// code so that the name does not look like its composed twin.
bool coded_when_decomposed(gunichar c) {
    switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
        return true;
    default:
        break;
    }
    if (g_unichar_combining_class(c) != 0)
        return true;
    if ((c >= 0x1161 && c <= 0x1175) || (c >= 0x11a8 && c <= 0x11c2))
        return true;
    gchar one[8];
    const gint length = g_unichar_to_utf8(c, one);
    gchar* composed = g_utf8_normalize(one, length, G_NORMALIZE_NFC);
    const bool same =
        composed && std::string(composed) == std::string(one, static_cast<std::string::size_type>(length));
    g_free(composed);
    return !same;
}

// Whether valid UTF-8 text is in composed form (NFC).
bool composed_text(const gchar* text, gssize length) {
    bool ascii = true;
    for (gssize i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii)
        return true;
    gchar* composed = g_utf8_normalize(text, length, G_NORMALIZE_NFC);
    const bool same =
        composed && std::string(composed) == std::string(text, static_cast<std::string::size_type>(length));
    g_free(composed);
    return same;
}

// Whether every stretch of UTF-8 between the bytes that are none is in
// composed form.
bool composed(const std::string& bytes) {
    std::string::size_type at = 0;
    while (at < bytes.size()) {
        const gchar* start = bytes.data() + at;
        const gchar* end = nullptr;
        g_utf8_validate(start, static_cast<gssize>(bytes.size() - at), &end);
        const gssize length = end - start;
        if (length > 0 && !composed_text(start, length))
            return false;
        // Past the byte that is no UTF-8 (or the end).
        at += static_cast<std::string::size_type>(length) + 1;
    }
    return true;
}

// Holds anything display_path must escape: a backslash, a control
// character, white space at either end, a character always shown by its
// code, or composition left undone; the bytes are UTF-8.
bool needs_escape(const std::string& text) {
    if (text.empty())
        return false;
    if (end_blank(static_cast<unsigned char>(text.front())) || end_blank(static_cast<unsigned char>(text.back())))
        return true;
    for (const gchar* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '\\' || g_unichar_iscntrl(c) || coded_always(c))
            return true;
    }
    return !composed(text);
}

void append_hex(std::string& out, const char* format, unsigned value) {
    char code[16];
    std::snprintf(code, sizeof code, format, value);
    out += code;
}

void append_code(std::string& out, gunichar c) {
    append_hex(out, c > 0xffff ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c));
}

// The value of `digits` hexadecimal digits at `at`, or -1 when they are not
// all there.
long hex_at(const std::string& text, std::string::size_type at, std::string::size_type digits) {
    if (at + digits > text.size())
        return -1;
    long value = 0;
    for (std::string::size_type i = at; i < at + digits; ++i) {
        const int digit = g_ascii_xdigit_value(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Reads the code display_path writes at `at` (a backslash) into `out`;
// returns how many characters it took, 0 when none starts there.
std::string::size_type read_code(const std::string& shown, std::string::size_type at, std::string& out) {
    if (at + 1 >= shown.size())
        return 0;
    switch (shown[at + 1]) {
    case '\\':
        out += '\\';
        return 2;
    case 't':
        out += '\t';
        return 2;
    case 'n':
        out += '\n';
        return 2;
    case 'r':
        out += '\r';
        return 2;
    case 'x': {
        const long byte = hex_at(shown, at + 2, 2);
        if (byte <= 0)
            return 0;
        out += static_cast<char>(byte);
        return 4;
    }
    case 'u':
    case 'U': {
        const std::string::size_type digits = shown[at + 1] == 'u' ? 4 : 8;
        const long code = hex_at(shown, at + 2, digits);
        if (code <= 0 || !g_unichar_validate(static_cast<gunichar>(code)))
            return 0;
        gchar utf8[8];
        out.append(utf8, static_cast<std::string::size_type>(g_unichar_to_utf8(static_cast<gunichar>(code), utf8)));
        return 2 + digits;
    }
    default:
        return 0;
    }
}

} // namespace

std::string display_path(const std::string& bytes) {
    const bool text = g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    if (text && !needs_escape(bytes))
        return bytes;
    const bool decomposed = !composed(bytes);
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
        } else if (g_unichar_iscntrl(c) || coded_always(c) || (decomposed && coded_when_decomposed(c))) {
            append_code(out, c);
        } else if (c == ' ' && (at < first || at >= after)) {
            out += "\\x20";
        } else {
            out.append(here, length);
        }
        at += length;
    }
    return out;
}

std::string path_from_display(const std::string& shown) {
    if (shown.find('\\') == std::string::npos)
        return shown;
    std::string out;
    std::string::size_type at = 0;
    while (at < shown.size()) {
        if (shown[at] == '\\') {
            if (const std::string::size_type taken = read_code(shown, at, out)) {
                at += taken;
                continue;
            }
        }
        out += shown[at];
        ++at;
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
