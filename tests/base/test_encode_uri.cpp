#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/encode_uri.h"
#include "base/env_guard.h"
#include "base/uri_error.h"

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
    {"file:///tmp/a%2Fb", "/tmp/a/b"},
    {"file:///", "/"},
    {"x-nautilus-desktop:///computer", "/"},
    {"x-nautilus-desktop:///trash", "x-nautilus-desktop:///trash"},
    // Only a text that begins with "file://" is a URI: anywhere else it, and
    // any '%', is part of a name.
    {"/tmp/50%20off", "/tmp/50%20off"},
    {"relative/a%20b", "relative/a%20b"},
    {"/home/u/t/file:///a%20b", "/home/u/t/file:///a%20b"},
    {"t/file:///a%zz", "t/file:///a%zz"},
    {"http://h/file:///a%20b", "http://h/file:///a%20b"},
    {"   ", "   "},
    {"", ""},
};

TEST(EncodeUri, FileManagerTextsToPaths) {
    for (const uri_case_t& c : uri_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.path, pel::encode_uri(c.text));
    }
}

// A file URI that names no file here is refused, saying why, rather than
// read as another name.
TEST(EncodeUri, AFileUriThatNamesNoFileIsRefusedWithItsReason) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"file:///tmp/a%00b", "\"%00\" stands for a zero byte, which no file name can hold"},
        {"file:///tmp/a%zzb", "\"%zz\" is no escape: a percent sign must be followed by two hexadecimal digits"},
        {"file:///tmp/a%2gb", "\"%2g\" is no escape"},
        {"file:///tmp/a%-1b", "\"%-1\" is no escape"},
        {"file:///tmp/a% 1b", "\"% 1\" is no escape"},
        {"file:///tmp/a%4", "\"%4\" is no escape"},
        {"file:///tmp/a%", "\"%\" is no escape"},
        {"file:///tmp/a%\xff\xfe", "\"%\\xff\\xfe\" is no escape"},
        {"file:///tmp/ok%20then%zz", "\"%zz\" is no escape"},
        {"file://host/tmp/a", "only a file:/// address names a file of this computer"},
        {"file://localhost/tmp/a", "only a file:/// address names a file of this computer"},
        {"file://", "only a file:/// address names a file of this computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const std::string path = pel::encode_uri(c.text);
            ADD_FAILURE() << "read as " << path;
        } catch (const pel::uri_error_t& e) {
            EXPECT_EQ(c.text, e.uri());
            EXPECT_EQ(0u, e.reason().find(c.reason)) << e.reason();
            EXPECT_EQ(std::string(c.text) + " - " + e.reason(), e.what());
        }
    }
}

TEST(EncodeUri, HomeIconIsTheHomeDirectory) {
    env_guard_t env;
    env.set("HOME", "/tmp/kavex-home-of-test");
    EXPECT_EQ("/tmp/kavex-home-of-test", pel::encode_uri("x-nautilus-desktop:///home"));
    EXPECT_EQ("/", pel::encode_uri("x-nautilus-desktop:///computer-home"));
}

} // namespace
