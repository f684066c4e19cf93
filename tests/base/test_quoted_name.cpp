// Names inside a sentence a person reads before acting on it: in double
// quotes, with nothing of the name that could pass for the quotes, for the
// sentence's punctuation or for a path's slash.
#include <gtest/gtest.h>

#include <string>

#include "base/quoted_name.h"

TEST(QuotedPath, SetsTheNameApartFromTheSentence) {
    const struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"/home/user/report.txt", "\"/home/user/report.txt\""},
        {"/h/a\"b", "\"/h/a\\x22b\""},
        {"/h/\u201ca\u201d", "\"/h/\\u201ca\\u201d\""},
        {"/h/home\u2215x", "\"/h/home\\u2215x\""},
        {"/h/a\u2013b", "\"/h/a\\u2013b\""},
        {"/h/caf\xe9\xff", "\"/h/caf\\xe9\\xff\""},
        {"/h/a\\b", "\"/h/a\\\\b\""},
        // The backslash is doubled: no name is written as another's code.
        {"/h/a\\x22b", "\"/h/a\\\\x22b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.quoted, pel_utils::quoted_path(c.name)) << c.name;
}
