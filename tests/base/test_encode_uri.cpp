#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/encode_uri.h"
#include "base/env_guard.h"

namespace {

struct uri_case_t {
    const char* text;
    const char* path;
};

const uri_case_t uri_cases[] = {
    {"file:///tmp/a%20b", "/tmp/a b"},
    // Nothing is trimmed: blanks, tabs and line breaks are a name's own,
    // and text before the scheme makes no URI.
    {"file:///tmp/doc.pdf%20", "/tmp/doc.pdf "},
    {"file:///tmp/%20doc%09%0A", "/tmp/ doc\t\n"},
    {"/tmp/doc.pdf ", "/tmp/doc.pdf "},
    {" /tmp/x\t\n", " /tmp/x\t\n"},
    {"  file:///tmp/x \t\n", "  file:///tmp/x \t\n"},
    {"file:///tmp/100%25", "/tmp/100%"},
    // A decoded '%' is not decoded again.
    {"file:///tmp/%2541", "/tmp/%41"},
    {"file:///tmp/%e2%82%AC", "/tmp/\xe2\x82\xac"},
    // A code of 0 (also anything strtol cannot read) removes the three
    // characters; the character moved into their place is not examined.
    {"file:///tmp/a%00b", "/tmp/ab"},
    {"file:///tmp/%zzb", "/tmp/b"},
    {"file:///tmp/%00%41", "/tmp/%41"},
    {"file:///tmp/a%", "/tmp/a"},
    {"file:///", "/"},
    {"x-nautilus-desktop:///computer", "/"},
    {"x-nautilus-desktop:///trash", "x-nautilus-desktop:///trash"},
    {"/tmp/50%20off", "/tmp/50%20off"},
    {"relative/a%20b", "relative/a%20b"},
    {"file://host/tmp/a%20b", "file://host/tmp/a%20b"},
    {"http://h/file:///a%20b", "http://h/file:///a b"},
    {"   ", "   "},
    {"", ""},
};

TEST(EncodeUri, FileManagerTextsToPaths) {
    for (const uri_case_t& c : uri_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.path, pel::encode_uri(c.text));
    }
}

TEST(EncodeUri, HomeIconIsTheHomeDirectory) {
    env_guard_t env;
    env.set("HOME", "/tmp/kavex-home-of-test");
    EXPECT_EQ("/tmp/kavex-home-of-test", pel::encode_uri("x-nautilus-desktop:///home"));
    EXPECT_EQ("/", pel::encode_uri("x-nautilus-desktop:///computer-home"));
}

} // namespace
