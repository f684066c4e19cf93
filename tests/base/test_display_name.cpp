// Names as the windows show them: always UTF-8, the readable part of a name
// kept, a name in the file-name character set read as it was meant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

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
