/*
 * Checks how pel_error_t builds its message: with no errno the title and text are run together in
 * what(), with an errno of zero only the text is used, and a nonzero errno appends " - " and the
 * system's text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/pel_error.h"

TEST(PelError, TwoArgumentsRunTogether) {
    pel::pel_error_t e("title", "text");
    // what() joins the title and text with no separator, yet str() still returns the text alone.
    EXPECT_STREQ("titletext", e.what());
    EXPECT_EQ("text", e.str());
}

TEST(PelError, ErrnoZeroGivesTextAlone) {
    pel::pel_error_t e("title", "cannot open", 0);
    EXPECT_STREQ("cannot open", e.what());
    EXPECT_EQ("cannot open", e.str());
}

TEST(PelError, ErrnoAddsSystemText) {
    pel::pel_error_t e("title", "cannot open", ENOENT);
    EXPECT_EQ(std::string("cannot open - ") + strerror(ENOENT), e.what());
    EXPECT_EQ("cannot open", e.str());
    EXPECT_EQ("title", e.title());
}

TEST(PelError, CaughtAsStdException) {
    try {
        throw pel::pel_error_t("", "boom");
    } catch (const std::exception& e) {
        EXPECT_STREQ("boom", e.what());
    }
}
