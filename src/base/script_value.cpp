/*
 * Tests a text for control characters, and turns a script's printed output into a value.
 * script_value drops the closing line feeds, then refuses text that is not UTF-8 or that holds a
 * control character.
 */
#include "base/script_value.h"

#include <glib.h>

namespace pel_utils {

bool has_control_character(const std::string& text) {
    // Valid UTF-8 is checked by character, so that C1 controls such as U+0085, written as two
    // bytes, are caught too.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        for (const gchar* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
            if (g_unichar_iscntrl(g_utf8_get_char(p)))
                return true;
        return false;
    }
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f)
            return true;
    }
    return false;
}

bool script_value(const std::string& output, std::string& value) {
    std::string text = output;
    // Only line feeds are stripped: "a\n\n" gives "a", while "a\r\n" keeps its carriage return and
    // is refused.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) || has_control_character(text))
        return false;
    value = text;
    return true;
}

} // namespace pel_utils
