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
    };
    for (const auto& c : cases) {
        const std::string shown = pel_utils::display_path(c.name);
        EXPECT_EQ(c.shown, shown) << c.name;
        EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) << c.name;
    }
}

TEST(DisplayPath, NamesThatDifferLookDifferent) {
    const std::vector<std::string> names = {
        "/h/doc.pdf",     "/h/doc.pdf ",     " /h/doc.pdf",        "/h/doc.pdf\t", "/h/doc.pdf\n",
        "/h/doc.pdf\r",   "/h/doc.pdf\\x20", "/h/doc.pdf\\t",      "/h/caf\xe9",   "/h/caf\xe8",
        "/h/caf\xc3\xa9", "/h/caf\\xe9",     "/h/caf\xef\xbf\xbd", "/h/\xff",      "/h/\xfe",
        "/h/a b",         "/h/a  b",         "/h/a\\\\b",          "/h/a\\b",
    };
    std::set<std::string> shown;
    for (const std::string& name : names)
        EXPECT_TRUE(shown.insert(pel_utils::display_path(name)).second) << name << " looks like another";
}
