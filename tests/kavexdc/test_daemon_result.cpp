/*
 * Checks daemon_result_t, the outcome of one daemon request: ok() holds only for the exact clean
 * code with no error, and an error result carries no code or lists. It also checks the result's
 * streamed text form and that copies share one record. Last, it checks the kavexd_settings_t
 * defaults and that a copy keeps its predicate functions.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "kavexdc/daemon_result.h"
#include "kavexdc/kavexd_settings.h"
#include "kavexdc/networkd_error.h"

namespace {

// Renders a result through its operator<< so the text form can be compared as a string.
std::string text_of(const daemon_result_t& r) {
    std::ostringstream s;
    s << r;
    return s.str();
}

} // namespace

TEST(DaemonResult, OkOnlyForExactCleanCodeWithoutError) {
    struct {
        uint32_t code;
        bool ok;
    } cases[] = {
        {0x100000, true}, {0x100001, false}, {0x100100, false}, {0x000000, false}, {0x200000, false},
    };
    // Only 0x100000 is ok; an extra low bit, an extra bit in the middle, zero and a different high
    // bit all fail.
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, daemon_result_t("/p", c.code, {}, {}, "").ok()) << std::hex << c.code;
    // A result built from an error code is not ok.
    EXPECT_FALSE(daemon_result_t("/p", make_error_code(networkd_io_error)).ok());
}

TEST(DaemonResult, ErrorResultHasNoCodeAndPrintsTheError) {
    daemon_result_t r("/tmp/x", make_error_code(networkd_io_error));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(0u, r.code());
    EXPECT_EQ("/tmp/x", r.path());
    EXPECT_TRUE(r.report().empty());
    EXPECT_TRUE(r.cured_buffer().empty());
    // An error result prints the error as category name and value in place of the fields.
    EXPECT_EQ("daemon_result: error networkd:101", text_of(r));
}

TEST(DaemonResult, TextFormJoinsLinesAndNames) {
    daemon_result_t r("/a", 0x100001, {"/a infected with X", "/a - cured!"}, {"X", "Y"}, "cured");
    // Lists print inside braces, joined by a comma and a newline, and the code prints in hex with
    // 0x; a default result prints an empty path and a code of 0x0.
    EXPECT_EQ("daemon_result: path=/a result=0x100001 report={/a infected with X,\n/a - cured!}, viruses={X,\nY}",
              text_of(r));
    EXPECT_EQ("daemon_result: path= result=0x0 report={}, viruses={}", text_of(daemon_result_t()));
}

TEST(DaemonResult, TextFormLeavesStreamDecimal) {
    std::ostringstream s;
    s << daemon_result_t("/a", 0x1f, {}, {}, "") << " " << 31;
    // The 31 after the result prints in decimal, so printing a result puts the stream back to
    // decimal after the hex code.
    EXPECT_EQ("daemon_result: path=/a result=0x1f report={}, viruses={} 31", s.str());
}

TEST(DaemonResult, CopiesShareOneRecord) {
    daemon_result_t a("/a", 0x100001, {"line"}, {"V"}, "data");
    daemon_result_t b = a;
    // The same report address shows that the copy refers to the one record instead of holding its
    // own lists.
    EXPECT_EQ(&a.report(), &b.report());
    EXPECT_EQ(a.path(), b.path());
    EXPECT_EQ(a.code(), b.code());
    EXPECT_EQ(a.viruses(), b.viruses());
    EXPECT_EQ(a.cured_buffer(), b.cured_buffer());
}

TEST(KavexdSettings, DefaultsExcludeNothing) {
    kavexd_settings_t s;
    EXPECT_TRUE(s.scan_switch_1);
    EXPECT_TRUE(s.scan_switch_2);
    EXPECT_FALSE(s.follow_links);
    EXPECT_EQ(0u, s.file_timeout);
    EXPECT_EQ(0u, s.max_file_size);
    // The default predicates answer false for any path, so nothing is excluded or treated as
    // remote.
    EXPECT_FALSE(s.is_excluded("/etc/passwd"));
    EXPECT_FALSE(s.is_remote("/mnt/net"));
    EXPECT_FALSE(s.is_selected_remote("/mnt/net"));
}

TEST(KavexdSettings, CopyKeepsPredicates) {
    kavexd_settings_t s;
    s.is_excluded = [](const std::string& p) { return p == "/skip"; };
    s.max_file_size = 10;
    // The copy must carry the replaced predicate as well as the plain fields.
    kavexd_settings_t copy(s);
    EXPECT_TRUE(copy.is_excluded("/skip"));
    EXPECT_FALSE(copy.is_excluded("/keep"));
    EXPECT_EQ(10u, copy.max_file_size);
}
