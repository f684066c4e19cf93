/*
 * Covers the small text and system helpers: size rendering with units, bounded printf-style
 * formatting, joining containers and filling a message template. It also covers parsing a flag,
 * formatting local time, null-pointer checking, a run-once latch and file-system capacity.
 */
#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/check_ptr.h"
#include "base/fs_info.h"
#include "base/once.h"
#include "base/text_utils.h"
#include "env_guard.h"

TEST(TextUtils, FileSizeStr) {
    struct {
        int64_t bytes;
        double value;
        std::string unit;
    } cases[] = {
        {0, 0.0, "bytes"},
        {1, 1.0, "bytes"},
        {1024, 1024.0, "bytes"},
        {1025, 1.0, "KB"},
        {1099, 1.0, "KB"},
        {1536, 1.5, "KB"},
        {1048576, 1024.0, "KB"},
        {1048576 + 104858, 1.1, "MB"},
        {1073741824, 1024.0, "MB"},
        {1073741825, 1.0, "GB"},
        {1073741824LL * 5000 + 1073741824LL * 99 / 100, 5000.9, "GB"},
        {-5, -5.0, "bytes"},
    };
    // The unit steps up only above 1024 of the smaller one, so 1024 stays bytes and 1048576 is
    // 1024.0 KB. The value is cut, not rounded, to one decimal: 1099/1024 = 1.07 gives 1.0, and
    // 5000.99 GB gives 5000.9.
    for (const auto& c : cases) {
        const auto r = pel_utils::file_size_str(c.bytes);
        EXPECT_DOUBLE_EQ(c.value, r.first) << c.bytes;
        EXPECT_EQ(c.unit, r.second) << c.bytes;
    }
}

TEST(TextUtils, FormatCutsAt1023Characters) {
    EXPECT_EQ("kill(12, 15)", pel_utils::format("kill(%d, %d)", 12, 15));
    const std::string longer(5000, 'y');
    // Longer output is silently cut to its first 1023 characters.
    EXPECT_EQ(longer.substr(0, 1023), pel_utils::format("%s", longer.c_str()));
}

TEST(TextUtils, ToStr) {
    EXPECT_EQ("-42", pel_utils::to_str<int>(-42));
    EXPECT_EQ("1", pel_utils::to_str<bool>(true));
    EXPECT_EQ("0", pel_utils::to_str<bool>(false));
    EXPECT_EQ("a, b, c", (pel_utils::to_str<std::string, std::vector>({"a", "b", "c"}, ", ")));
    // An empty container joins to an empty string with no separator.
    EXPECT_EQ("", (pel_utils::to_str<std::string, std::vector>({}, ", ")));
    EXPECT_EQ("x", pel_utils::to_str(std::list<std::string>{"x"}, ";"));
}

TEST(TextUtils, FillTextPutsTheTextAtItsPlaceOrAfterAMessageThatLostIt) {
    EXPECT_EQ("Cannot store - disk full", pel_utils::fill_text("Cannot store - %s", "disk full"));
    EXPECT_EQ("every 52 hours: no", pel_utils::fill_text("every %s: no", "52 hours"));
    // Only the first; a "%s" in the text is not filled again.
    EXPECT_EQ("a %s b %s", pel_utils::fill_text("a %s b %s", "%s"));
    // With no "%s" in the template, the text is appended at the end.
    EXPECT_EQ("Cannot store disk full", pel_utils::fill_text("Cannot store ", "disk full"));
}

TEST(TextUtils, ToBool) {
    struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"1", true},   {" 1", true},   {"1\n", true},   {"0", false}, {"2", false},  {"10", false},
        {"-1", false}, {"yes", false}, {"true", false}, {"", false},  {"  ", false},
    };
    // Only a lone 1, with or without surrounding whitespace, is true; "10", "-1" and words all
    // read as false.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, pel_utils::to_bool(c.text)) << "'" << c.text << "'";
}

TEST(TextUtils, LocalTime) {
    env_guard_t env;
    env.set("TZ", "UTC");
    // tzset makes the C library reread TZ, which the guard has just changed.
    tzset();
    EXPECT_EQ("2023/11/14 22:13:20", pel_utils::get_format_local_time("%Y/%m/%d %H:%M:%S", 1700000000));
    EXPECT_EQ("", pel_utils::get_format_local_time("", 0));
}

TEST(CheckPtr, NamesTheCallerOnNull) {
    const char* text = "x";
    EXPECT_EQ(text, pel_utils::check_ptr(text, 1, "f.cpp", "text"));
    const char* none = nullptr;
    try {
        pel_utils::check_ptr(none, 42, "panel.cpp", "label");
        FAIL() << "no error for a null pointer";
    } catch (const std::logic_error& e) {
        // The message names the file, the line and the expression, in the form of a compiler
        // diagnostic.
        EXPECT_STREQ("panel.cpp:42: error: 'label' is null", e.what());
    }
    void* v = nullptr;
    EXPECT_THROW(pel_utils::check_ptr(v, 1, "a", "v"), std::logic_error);
}

TEST(Once, TrueOnlyAtTheFirstCall) {
    pel_utils::once_t once;
    EXPECT_TRUE(once());
    EXPECT_FALSE(once());
    EXPECT_FALSE(once());
}

TEST(FsInfo, CapacityOfAFileSystem) {
    const pel_utils::fs_info_t info = pel_utils::fs_info("/");
    EXPECT_GT(info.total, 0u);
    EXPECT_LE(info.used, info.total);
    EXPECT_LE(info.available, info.total);
    // A path that cannot be queried yields all zeros instead of an error; only a null path throws.
    const pel_utils::fs_info_t none = pel_utils::fs_info("/no/such/path/at/all");
    EXPECT_EQ(0u, none.total);
    EXPECT_EQ(0u, none.available);
    EXPECT_EQ(0u, none.used);
    EXPECT_THROW(pel_utils::fs_info(nullptr), std::logic_error);
}
