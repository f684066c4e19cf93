// Names as the windows show them, and a shown name as a person edits it:
// any bytes are shown as UTF-8 holding nothing that is drawn as nothing, as
// a blank (but the blank) or as a line break, at a bounded length, and what
// is shown reads back as the name; any typed text reads as some name. In
// root's question, the name stands in quotes that nothing of it closes, and
// reads back as the name too.
#include <cstddef>
#include <cstdint>
#include <string>

#include <glib.h>

#include "base/display_name.h"
#include "base/quoted_name.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = pel_utils::display_path(bytes);
    FUZZ_CHECK(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
    // An escaped byte takes four characters; a code point of four bytes ten.
    FUZZ_CHECK(shown.size() <= 4 * size);
    for (const gchar* p = shown.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const GUnicodeType type = g_unichar_type(c);
        FUZZ_CHECK(type != G_UNICODE_FORMAT && type != G_UNICODE_CONTROL && type != G_UNICODE_LINE_SEPARATOR &&
                   type != G_UNICODE_PARAGRAPH_SEPARATOR && (type != G_UNICODE_SPACE_SEPARATOR || c == ' '));
    }
    if (bytes.find('\0') == std::string::npos)
        FUZZ_CHECK(pel_utils::path_from_display(shown) == bytes);
    const std::string quoted = pel_utils::quoted_path(bytes);
    FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    const std::string inner = quoted.substr(1, quoted.size() - 2);
    FUZZ_CHECK(inner.find('"') == std::string::npos);
    FUZZ_CHECK(g_utf8_validate(inner.data(), static_cast<gssize>(inner.size()), nullptr));
    // The quote's code is the longest for what it stands for.
    FUZZ_CHECK(inner.size() <= 4 * shown.size());
    if (bytes.find('\0') == std::string::npos)
        FUZZ_CHECK(pel_utils::path_from_display(inner) == bytes);
    // Typed text: a code is never shorter than what it stands for.
    FUZZ_CHECK(pel_utils::path_from_display(bytes).size() <= size);
    return 0;
}
