// The "ID:N:M" (or "ID:N:M:F") of one start's part of a scan request, as the
// command line and the command socket carry it: what is read, and what is
// refused.
#include <gtest/gtest.h>

#include <string>

#include "base/pel_error.h"
#include "base/scan_part.h"

namespace {

TEST(ScanPart, ReadsOnlyAWellFormedPart) {
    const struct {
        std::string text;
        bool read;
        std::string request;
        unsigned number, count;
        // The request's count of files; 0 when the text does not say.
        unsigned files;
    } cases[] = {
        {"0a1b2c3d:1:1", true, "0a1b2c3d", 1, 1, 0},
        {"Z9:2:16", true, "Z9", 2, 16, 0},
        {"r:100000:100000", true, "r", 100000, 100000, 0},
        {std::string(64, 'f') + ":1:2", true, std::string(64, 'f'), 1, 2, 0},
        {"r:1:2:3", true, "r", 1, 2, 3},
        {"r:2:2:999999999", true, "r", 2, 2, 999999999},
        {std::string(65, 'f') + ":1:2", false, "", 0, 0, 0},
        {"r:0:2", false, "", 0, 0, 0},
        {"r:3:2", false, "", 0, 0, 0},
        {"r:1:100001", false, "", 0, 0, 0},
        {"r:1:0000002", false, "", 0, 0, 0},
        {"r:1", false, "", 0, 0, 0},
        {"r:1:2:0", false, "", 0, 0, 0},
        {"r:1:2:1000000000", false, "", 0, 0, 0},
        {"r:1:2:", false, "", 0, 0, 0},
        {"r:1:2:3:4", false, "", 0, 0, 0},
        {"r:1:2:-3", false, "", 0, 0, 0},
        {"r:1:2:3 ", false, "", 0, 0, 0},
        {"r:1::3", false, "", 0, 0, 0},
        {":1:2", false, "", 0, 0, 0},
        {"r::2", false, "", 0, 0, 0},
        {"r:+1:2", false, "", 0, 0, 0},
        {"r:-1:2", false, "", 0, 0, 0},
        {"r:1:2 ", false, "", 0, 0, 0},
        {"a b:1:2", false, "", 0, 0, 0},
        {"\xc3\xa9:1:2", false, "", 0, 0, 0},
        {"", false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const pel::scan_part_t part = pel::scan_part_t::parse(c.text);
            EXPECT_TRUE(c.read);
            EXPECT_EQ(c.request, part.request);
            EXPECT_EQ(c.number, part.number);
            EXPECT_EQ(c.count, part.count);
            EXPECT_EQ(c.files, part.files);
            // The part as the command socket carries it; the count travels
            // beside it.
            EXPECT_EQ(c.request + ":" + std::to_string(c.number) + ":" + std::to_string(c.count), part.text());
            EXPECT_FALSE(part.whole());
        } catch (const pel::pel_error_t& e) {
            EXPECT_FALSE(c.read);
            EXPECT_EQ("not a part of a scan: " + c.text, e.what());
        }
    }
    EXPECT_TRUE(pel::scan_part_t().whole());
}

TEST(ScanPart, ReadsACountOfFilesWithinItsBound) {
    EXPECT_EQ(1u, pel::parse_files("1"));
    EXPECT_EQ(12000u, pel::parse_files("12000"));
    EXPECT_EQ(999999999u, pel::parse_files("999999999"));
    for (const char* bad : {"0", "1000000000", "4294967296", "", "-1", "+1", "1 ", "1:2", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(pel::parse_files(bad), pel::pel_error_t);
    }
}

// A new request's word is read back as one, and two are not the same.
TEST(ScanPart, ANewRequestHasAWordOfItsOwn) {
    const std::string a = pel::scan_part_t::new_request_id();
    const std::string b = pel::scan_part_t::new_request_id();
    EXPECT_EQ(32u, a.size());
    EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef")) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, pel::scan_part_t::parse(a + ":1:1").request);
}

TEST(ScanPart, ReadsAShareUpToItsBound) {
    unsigned number = 0, count = 0;
    pel::parse_share("3:7", 7, number, count);
    EXPECT_EQ(3u, number);
    EXPECT_EQ(7u, count);
    for (const char* bad : {"8:7", "1:8", "0:1", "", "1", ":1", "1:", "a:b"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(pel::parse_share(bad, 7, number, count), pel::pel_error_t);
    }
}

} // namespace
