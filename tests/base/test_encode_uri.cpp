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
    {"file:///", "/"},
    {"x-nautilus-desktop:///computer", "/"},
    // Only a text that begins with the scheme is a desktop address.
    {"/tmp/x-nautilus-desktop:///home", "/tmp/x-nautilus-desktop:///home"},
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
    using namespace std::string_literals;
    const struct {
        std::string text;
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
        // An escaped '/' joins names into a path through other folders.
        {"file:///tmp/a%2Fb", "\"%2F\" stands for a slash, which no file name can hold"},
        {"file:///tmp/a%2F..%2F..%2Fetc%2Fpasswd", "\"%2F\" stands for a slash"},
        {"file:///tmp/sub%2f..%2fother.com", "\"%2f\" stands for a slash"},
        // Every system call would read the name only up to a zero byte.
        {"file:///tmp/\0z2%82%ac%254p"s, "a zero byte is in it, which no file name can hold"},
        {"/tmp/a\0/etc/passwd"s, "a zero byte is in it"},
        {"\0"s, "a zero byte is in it"},
        {"x-nautilus-desktop:///home\0"s, "a zero byte is in it"},
        // Only the exact icons of the computer and the home folder are
        // folders: no other desktop address is taken for the folder whose
        // word it holds.
        {"x-nautilus-desktop:///homework.txt",
         "of the desktop's addresses only x-nautilus-desktop:///computer and x-nautilus-desktop:///home name folders"},
        {"x-nautilus-desktop:///computer-home", "of the desktop's addresses only"},
        {"x-nautilus-desktop:///mycomputer", "of the desktop's addresses only"},
        {"x-nautilus-desktop:///home/", "of the desktop's addresses only"},
        {"x-nautilus-desktop:///trash", "of the desktop's addresses only"},
        {"x-nautilus-desktop:///", "of the desktop's addresses only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const std::string path = pel::encode_uri(c.text);
            ADD_FAILURE() << "read as " << path;
        } catch (const pel::uri_error_t& e) {
            EXPECT_EQ(c.text, e.uri());
            EXPECT_EQ(0u, e.reason().find(c.reason)) << e.reason();
            // A message ends at a zero byte: whoever tells of such a text
            // names it through uri().
            if (c.text.find('\0') == std::string::npos) {
                EXPECT_EQ(c.text + " - " + e.reason(), e.what());
            }
        }
    }
}

TEST(EncodeUri, HomeIconIsTheHomeDirectory) {
    env_guard_t env;
    env.set("HOME", "/tmp/kavex-home-of-test");
    EXPECT_EQ("/tmp/kavex-home-of-test", pel::encode_uri("x-nautilus-desktop:///home"));
}

} // namespace
