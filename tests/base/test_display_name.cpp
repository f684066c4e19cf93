// Names as the windows show them: always UTF-8, the readable part of a name
// kept, a name in the file-name character set read as it was meant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib.h>

#include "base/display_name.h"
#include "in_a_child.h"

namespace {

const std::string replacement = "\xef\xbf\xbd"; // U+FFFD

} // namespace

TEST(DisplayName, IsUtf8WithTheReadablePartOfTheNameKept) {
    const struct {
        const char* encoding; // G_FILENAME_ENCODING, or none
        std::string name;
        std::string shown;
    } cases[] = {
        {nullptr, "/home/user/report.txt", "/home/user/report.txt"},
        {nullptr, "/home/user/caf\xc3\xa9.txt", "/home/user/caf\xc3\xa9.txt"},
        {nullptr, "/home/user/caf\xe9.txt", "/home/user/caf" + replacement + ".txt"},
        {nullptr, "/tmp/\xff\xfe/x", "/tmp/" + replacement + replacement + "/x"},
        {nullptr, "", ""},
        {"ISO-8859-1", "/home/user/caf\xe9.txt", "/home/user/caf\xc3\xa9.txt"},
        // Valid UTF-8 is taken as it is, whatever the file-name encoding.
        {"ISO-8859-1", "/home/user/caf\xc3\xa9.txt", "/home/user/caf\xc3\xa9.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GLib reads the file-name encoding once per process: each row in a
        // process of its own.
        EXPECT_NO_THROW(kavex_test::in_a_child([&c] {
            if (c.encoding)
                setenv("G_FILENAME_ENCODING", c.encoding, 1);
            else
                unsetenv("G_FILENAME_ENCODING");
            unsetenv("G_BROKEN_FILENAMES");
            const std::string shown = pel_utils::display_name(c.name);
            if (shown != c.shown || !g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr))
                throw std::runtime_error("shown as " + shown);
        }));
    }
}

// A file's name as a row shows it: plain text as it is, anything else in an
// escaped form that no other name shares.
TEST(DisplayPath, ShowsPlainNamesAsTheyAreAndEscapesTheRest) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"/home/user/report.txt", "/home/user/report.txt"},
        {"/home/user/caf\xc3\xa9 au lait.txt", "/home/user/caf\xc3\xa9 au lait.txt"},
        {"", ""},
        {"/h/doc.pdf ", "/h/doc.pdf\\x20"},
        {" /h/doc.pdf", "\\x20/h/doc.pdf"},
        {"  ", "\\x20\\x20"},
        {"/h/doc.pdf\t", "/h/doc.pdf\\t"},
        {"/h/doc.pdf\n", "/h/doc.pdf\\n"},
        {"/h/doc.pdf\r", "/h/doc.pdf\\r"},
        {"/h/a b\tc ", "/h/a b\\tc\\x20"},
        {"/h/caf\xe9.txt", "/h/caf\\xe9.txt"},
        {"/tmp/\xff\xfe/x", "/tmp/\\xff\\xfe/x"},
        {"/h/caf\xc3\xa9\xe9", "/h/caf\xc3\xa9\\xe9"},
        {"/h/bell\x07", "/h/bell\\x07"},
        {"/h/del\x7f", "/h/del\\x7f"},
        {std::string("/h/nul\0x", 8), "/h/nul\\x00x"},
        {"/h/c1\xc2\x85", "/h/c1\\u0085"},
        // A backslash is doubled wherever a name is escaped, and makes a name
        // escaped: it can never be read as the start of a code.
        {"/h/a\\xe9", "/h/a\\\\xe9"},
        {"/h/a\\b ", "/h/a\\\\b\\x20"},
        // Characters that turn the text around, or show as nothing or as a
        // blank, are shown by their codes wherever they stand.
        {"/h/invoice\u202efdp.exe", "/h/invoice\\u202efdp.exe"},
        {"/h/a\u200bb", "/h/a\\u200bb"},
        {"/h/\ufeffdoc", "/h/\\ufeffdoc"},
        {"/h/soft\u00adhyphen", "/h/soft\\u00adhyphen"},
        {"/h/doc.pdf\u00a0", "/h/doc.pdf\\u00a0"},
        {"/h/a\u00a0b", "/h/a\\u00a0b"},
        {"/h/a\u2007b\u3000c", "/h/a\\u2007b\\u3000c"},
        {"/h/line\u2028sep", "/h/line\\u2028sep"},
        {"/h/joined\u034f", "/h/joined\\u034f"},
        {"/h/filler\u3164", "/h/filler\\u3164"},
        {"/h/selector\ufe0f", "/h/selector\\ufe0f"},
        {"/h/tag\U000e0041", "/h/tag\\U000e0041"},
        // A mark drawn across its letter makes it look like another one,
        // in composed form too ("o" and U+0338 compose to nothing).
        {"/h/fo\u0338o", "/h/fo\\u0338o"},
        {"/h/d\u0335", "/h/d\\u0335"},
        {"/h/b\u0336", "/h/b\\u0336"},
        {"/h/o\u0337", "/h/o\\u0337"},
        {"/h/a\u20d2", "/h/a\\u20d2"},
        {"/h/a\u20e5", "/h/a\\u20e5"},
        {"/h/\u2260", "/h/\u2260"},
        // Characters drawn as a slash would make a name read as a path.
        {"/h/home\u2044x", "/h/home\\u2044x"},
        {"/h/home\u2215x", "/h/home\\u2215x"},
        {"/h/home\u2571x", "/h/home\\u2571x"},
        {"/h/home\u27cbx", "/h/home\\u27cbx"},
        {"/h/home\u29f8x", "/h/home\\u29f8x"},
        {"/h/home\uff0fx", "/h/home\\uff0fx"},
        // A name in composed form reads as it is, combining marks that
        // compose with nothing included; in a decomposed one the marks and
        // the characters composition would change are codes.
        {"/h/caf\u00e9", "/h/caf\u00e9"},
        {"/h/q\u0303", "/h/q\u0303"},
        {"/h/cafe\u0301", "/h/cafe\\u0301"},
        {"/h/\u00e9e\u0301", "/h/\u00e9e\\u0301"},
        {"/h/\u212b", "/h/\\u212b"},
        {"/h/\u1100\u1161", "/h/\u1100\\u1161"},
        {"/h/\xff/e\u0301", "/h/\\xff/e\\u0301"},
    };
    for (const auto& c : cases) {
        const std::string shown = pel_utils::display_path(c.name);
        EXPECT_EQ(c.shown, shown) << c.name;
        EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) << c.name;
    }
}

// Pairs of names a person would read as one: each is told apart, and what
// is shown holds nothing a window draws as nothing, as a blank, as a line
// break or as a slash.
const std::vector<std::string> look_alikes = {
    "/h/doc.pdf",
    "/h/doc.pdf ",
    " /h/doc.pdf",
    "/h/doc.pdf\t",
    "/h/doc.pdf\n",
    "/h/doc.pdf\r",
    "/h/doc.pdf\\x20",
    "/h/doc.pdf\\t",
    "/h/caf\xe9",
    "/h/caf\xe8",
    "/h/caf\xc3\xa9",
    "/h/caf\\xe9",
    "/h/caf\xef\xbf\xbd",
    "/h/\xff",
    "/h/\xfe",
    "/h/a b",
    "/h/a  b",
    "/h/a\\\\b",
    "/h/a\\b",
    // Turned around by U+202E, the first reads as the second.
    "/h/invoice\u202efdp.exe",
    "/h/invoiceexe.pdf",
    "/h/invoice\\u202efdp.exe",
    "/h/a\u200bb",
    "/h/ab",
    "/h/a\u2060b",
    "/h/a\ufeffb",
    "/h/a\u00adb",
    "/h/a\u034fb",
    "/h/a\ufe0fb",
    // Beside "/h/caf\xc3\xa9" above.
    "/h/cafe\u0301",
    "/h/e\u0301\u0323",
    "/h/e\u0323\u0301",
    "/h/\u212b",
    "/h/\u00c5",
    "/h/\u1100\u1161",
    "/h/\uac00",
    "/h/doc.pdf\u00a0",
    "/h/doc.pdf\u202f",
    "/h/a\u00a0b",
    "/h/a\u2009b",
    "/h/a\u3000b",
    "/h/a\u2800b",
    "/h/a\u2028b",
    "/h/a\u2029b",
    "/h/a\u0085b",
    // Marks drawn across their letters, beside the letters they look like.
    "/h/fo\u0338o",
    "/h/f\u00f8o",
    "/h/fo\u0337o",
    "/h/d\u0335",
    "/h/\u0111",
    "/h/b\u0336",
    "/h/\u0180",
    "/h/=\u20d2",
    "/h/\u2260",
    "/h/a\u20e5",
    // Slashes of other symbol sets, beside the path they read as.
    "/h/home/x",
    "/h/home\u2044x",
    "/h/home\u2215x",
    "/h/home\u2571x",
    "/h/home\u27cbx",
    "/h/home\u29f8x",
    "/h/home\uff0fx",
    // Ordinary names beside them.
    "/h/a  b ",
    "/h/\u00e9t\u00e9",
    "/h/\u0444\u0430\u0439\u043b",
};

// Drawn as the slash between a path's folders.
bool drawn_as_slash(gunichar c) {
    return c == 0x2044 || c == 0x2215 || c == 0x2571 || c == 0x27cb || c == 0x29f8 || c == 0xff0f;
}

TEST(DisplayPath, NamesThatDifferLookDifferent) {
    std::set<std::string> shown;
    for (const std::string& name : look_alikes) {
        const std::string text = pel_utils::display_path(name);
        EXPECT_TRUE(shown.insert(text).second) << name << " looks like another";
        for (const gchar* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            const GUnicodeType type = g_unichar_type(c);
            EXPECT_FALSE(type == G_UNICODE_FORMAT || type == G_UNICODE_CONTROL || type == G_UNICODE_LINE_SEPARATOR ||
                         type == G_UNICODE_PARAGRAPH_SEPARATOR || (type == G_UNICODE_SPACE_SEPARATOR && c != ' ') ||
                         g_unichar_combining_class(c) == 1 || drawn_as_slash(c))
                << name << " shows U+" << std::hex << c;
        }
    }
}

// A person edits a name as it is shown: the codes read back as what they
// stand for, and every name comes back whole from what is shown of it.
TEST(DisplayPath, WhatIsShownReadsBackAsTheName) {
    std::vector<std::string> names = look_alikes;
    names.push_back("/h/all\x01\x7f\xc2\x85\x80 \\ ");
    for (const std::string& name : names)
        EXPECT_EQ(name, pel_utils::path_from_display(pel_utils::display_path(name))) << name;
    // Bytes of every value, in every place a code could start or end.
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    EXPECT_EQ(every, pel_utils::path_from_display(pel_utils::display_path(every)));

    const struct {
        std::string typed;
        std::string name;
    } typed[] = {
        {"/h/plain name", "/h/plain name"},
        {"/h/doc.pdf\\x20", "/h/doc.pdf "},
        {"/h/a\\u00A0b", "/h/a\u00a0b"},
        {"/h/a\\U0001F600", "/h/a\U0001f600"},
        // A backslash that starts no code is itself.
        {"/h/a\\qb", "/h/a\\qb"},
        {"/h/a\\", "/h/a\\"},
        {"/h/a\\x4", "/h/a\\x4"},
        {"/h/a\\xzz", "/h/a\\xzz"},
        {"/h/a\\x00", "/h/a\\x00"},
        {"/h/a\\u00", "/h/a\\u00"},
        {"/h/a\\ud800", "/h/a\\ud800"},
        {"/h/a\\U00110000", "/h/a\\U00110000"},
    };
    for (const auto& t : typed)
        EXPECT_EQ(t.name, pel_utils::path_from_display(t.typed)) << t.typed;
}
