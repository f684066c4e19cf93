/*
 * Checks the networkd error category: its name, the text for each code including the fallback for
 * values it does not know, how the enum becomes an error code of that category, and how
 * posix_error builds its what() text from an errno and up to two prefixes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "kavexdc/networkd_error.h"

TEST(NetworkdCategory, NamesAndMessages) {
    EXPECT_STREQ("networkd", networkd_category().name());
    struct {
        int value;
        const char* message;
    } cases[] = {
        {100, "can't connect to kavexd"},
        {101, "kavexd io error"},
        {0, "unknown networkd error"},
        {102, "unknown networkd error"},
    };
    // Values 0 and 102 lie outside the two known codes, so both fall to the same fallback text.
    for (const auto& c : cases)
        EXPECT_EQ(c.message, networkd_category().message(c.value)) << c.value;
}

TEST(NetworkdCategory, EnumConvertsToCodeOfThisCategory) {
    boost::system::error_code ec = networkd_cannot_connect;
    EXPECT_EQ(100, ec.value());
    EXPECT_EQ(&networkd_category(), &ec.category());
    EXPECT_TRUE(ec == make_error_condition(networkd_cannot_connect));
    boost::system::system_error e(make_error_code(networkd_cannot_connect));
    EXPECT_STREQ("can't connect to kavexd", e.what());
}

TEST(PosixError, TextForms) {
    EXPECT_EQ(std::string(std::strerror(ENOENT)), posix_error(ENOENT).what());
    EXPECT_EQ(std::string("cannot open /x: ") + std::strerror(ENOENT), posix_error(ENOENT, "cannot open /x").what());
    EXPECT_EQ(std::string("open: /x: ") + std::strerror(EACCES), posix_error(EACCES, "open", "/x").what());
    EXPECT_EQ(EACCES, posix_error(EACCES, "open", "/x").code().value());
}
