// The parts of a request that came in several starts, kept until the request
// is whole: which piece makes it whole, in which order its paths come out,
// what comes out alone, and what a request that waits too long gives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "scanner/scan_parts.h"

namespace {

using pel::scan_parts_t;
using added_t = scan_parts_t::added_t;
using paths_t = std::vector<std::string>;

const scan_parts_t::clock_type::time_point epoch;
const std::chrono::seconds quiet(40);

pel::scan_part_t part(const std::string& id, unsigned number, unsigned count, unsigned files = 0) {
    pel::scan_part_t p;
    p.request = id;
    p.number = number;
    p.count = count;
    p.files = files;
    return p;
}

const char* name(added_t a) {
    switch (a) {
    case added_t::waiting:
        return "waiting";
    case added_t::complete:
        return "complete";
    case added_t::repeated:
        return "repeated";
    case added_t::alone:
        return "alone";
    }
    return "?";
}

// One piece heard `at` seconds in, and what the collector answers.
struct step_t {
    pel::scan_part_t part;
    unsigned piece, pieces;
    paths_t paths;
    int at;
    added_t added;
    paths_t out;
};

TEST(ScanParts, APartMakesTheRequestWholeOnlyWithEveryPieceOfEveryPart) {
    const pel::scan_part_t whole;
    const struct {
        const char* what;
        std::vector<step_t> steps;
        // What is still waiting at the end.
        paths_t waiting;
    } cases[] = {
        {"two parts, in order",
         {{part("r", 1, 2), 1, 1, {"/a", "/b"}, 0, added_t::waiting, {}},
          {part("r", 2, 2), 1, 1, {"/c"}, 1, added_t::complete, {"/a", "/b", "/c"}}},
         {}},
        {"three parts, the last first: the paths in the parts' order",
         {{part("r", 3, 3), 1, 1, {"/e"}, 0, added_t::waiting, {}},
          {part("r", 1, 3), 1, 1, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 2, 3), 1, 1, {"/c"}, 0, added_t::complete, {"/a", "/c", "/e"}}},
         {}},
        {"a part in pieces, which come in any order",
         {{part("r", 2, 2), 2, 2, {"/d"}, 0, added_t::waiting, {}},
          {part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 2, 2), 1, 2, {"/c"}, 0, added_t::complete, {"/a", "/c", "/d"}}},
         {}},
        {"a piece sent twice counts once",
         {{part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::repeated, {}},
          {part("r", 2, 2), 1, 1, {"/b"}, 0, added_t::complete, {"/a", "/b"}}},
         {}},
        {"two requests at once stay apart",
         {{part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::waiting, {}},
          {part("s", 1, 2), 1, 1, {"/x"}, 0, added_t::waiting, {}},
          {part("s", 2, 2), 1, 1, {"/y"}, 0, added_t::complete, {"/x", "/y"}}},
         {"/a"}},
        {"a piece of a request that ended is scanned alone",
         {{part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 2, 2), 1, 1, {"/b"}, 0, added_t::complete, {"/a", "/b"}},
          {part("r", 2, 2), 1, 1, {"/b"}, 0, added_t::alone, {"/b"}}},
         {}},
        {"another count of parts for the same request is scanned alone",
         {{part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 2, 3), 1, 1, {"/b"}, 0, added_t::alone, {"/b"}}},
         {"/a"}},
        {"another count of pieces for the same part is scanned alone",
         {{part("r", 1, 2), 1, 2, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 1, 2), 2, 3, {"/b"}, 0, added_t::alone, {"/b"}}},
         {"/a"}},
        {"a whole request is no part", {{whole, 1, 1, {"/a"}, 0, added_t::alone, {"/a"}}}, {}},
        {"a piece past its count is scanned alone", {{part("r", 1, 2), 3, 2, {"/a"}, 0, added_t::alone, {"/a"}}}, {}},
        {"one part of one is whole at once", {{part("r", 1, 1), 1, 1, {"/a"}, 0, added_t::complete, {"/a"}}}, {}},
        {"a part's pieces in reverse order: the paths in the pieces' order",
         {{part("r", 1, 1), 3, 3, {"/e"}, 0, added_t::waiting, {}},
          {part("r", 1, 1), 2, 3, {"/c", "/d"}, 0, added_t::waiting, {}},
          {part("r", 1, 1), 1, 3, {"/a"}, 0, added_t::complete, {"/a", "/c", "/d", "/e"}}},
         {}},
        {"a piece among several sent twice counts once and keeps what came first",
         {{part("r", 1, 1), 2, 3, {"/b"}, 0, added_t::waiting, {}},
          {part("r", 1, 1), 2, 3, {"/x"}, 0, added_t::repeated, {}},
          {part("r", 1, 1), 1, 3, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 1, 1), 3, 3, {"/c"}, 0, added_t::complete, {"/a", "/b", "/c"}}},
         {}},
        {"a piece beyond the count its part announced is scanned alone and makes nothing whole",
         {{part("r", 1, 1), 1, 2, {"/a"}, 0, added_t::waiting, {}},
          {part("r", 1, 1), 3, 2, {"/x"}, 0, added_t::alone, {"/x"}},
          {part("r", 1, 1), 2, 2, {"/b"}, 0, added_t::complete, {"/a", "/b"}}},
         {}},
        {"piece 0 is scanned alone", {{part("r", 1, 2), 0, 2, {"/a"}, 0, added_t::alone, {"/a"}}}, {}},
        {"the last of the most pieces, alone, waits for the others",
         {{part("r", 1, 1), 1024, 1024, {"/z"}, 0, added_t::waiting, {}}},
         {"/z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scan_parts_t parts;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const step_t& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            scan_parts_t::outcome_t o =
                parts.add(s.part, s.piece, s.pieces, s.paths, epoch + std::chrono::seconds(s.at));
            EXPECT_STREQ(name(s.added), name(o.added));
            EXPECT_EQ(s.out, o.paths);
        }
        EXPECT_EQ(c.waiting, parts.waiting_paths());
        EXPECT_EQ(c.waiting.empty(), parts.empty());
    }
}

// A request that heard nothing new for the bound gives what came of it, and
// says how many parts did not come whole and how many files it holds; a piece that comes later is a
// request of its own. Each new piece moves the bound.
TEST(ScanParts, ARequestThatHearsNothingForTheBoundGivesWhatCame) {
    scan_parts_t parts;
    EXPECT_FALSE(parts.next_expiry(quiet));
    parts.add(part("r", 1, 4), 1, 1, {"/a"}, epoch);
    parts.add(part("r", 3, 4), 1, 2, {"/c"}, epoch + std::chrono::seconds(30));
    parts.add(part("s", 1, 2), 1, 1, {"/x"}, epoch + std::chrono::seconds(35));
    ASSERT_TRUE(parts.next_expiry(quiet));
    EXPECT_EQ(epoch + std::chrono::seconds(70), *parts.next_expiry(quiet));

    EXPECT_TRUE(parts.expire(epoch + std::chrono::seconds(69), quiet).empty());
    std::vector<scan_parts_t::cut_short_t> given = parts.expire(epoch + std::chrono::seconds(70), quiet);
    ASSERT_EQ(1u, given.size());
    EXPECT_EQ((paths_t{"/a", "/c"}), given[0].paths);
    EXPECT_EQ(3u, given[0].missing) << "parts 2 and 4 never came, part 3 came in half";
    EXPECT_EQ(4u, given[0].count);
    EXPECT_EQ(0u, given[0].files) << "no part said";
    EXPECT_FALSE(given[0].missing_files());
    EXPECT_EQ(paths_t{"/x"}, parts.waiting_paths());

    EXPECT_EQ(added_t::alone, parts.add(part("r", 2, 4), 1, 1, {"/b"}, epoch + std::chrono::seconds(71)).added);
    given = parts.expire(epoch + std::chrono::seconds(75), quiet);
    ASSERT_EQ(1u, given.size());
    EXPECT_EQ(paths_t{"/x"}, given[0].paths);
    EXPECT_EQ(1u, given[0].missing);
    EXPECT_TRUE(parts.empty());
    EXPECT_FALSE(parts.next_expiry(quiet));
}

// A request given up on says in files, not parts, what is not scanned: the
// count its senders gave, less the files that came.
TEST(ScanParts, ARequestGivenUpOnSaysHowManyFilesAreNotScanned) {
    struct piece_t {
        pel::scan_part_t part;
        unsigned piece, pieces;
        paths_t paths;
    };
    const struct {
        const char* what;
        std::vector<piece_t> pieces;
        std::string text;
    } cases[] = {
        {"one start's files in three commands, the second lost",
         {{part("r", 1, 1, 5), 1, 3, {"/a", "/b"}}, {part("r", 1, 1, 5), 3, 3, {"/e"}}},
         "2 files picked for one scan did not reach the program and are not scanned."},
        {"a pick in four starts, one never came",
         {{part("r", 1, 4, 10), 1, 1, {"/a", "/b", "/c"}},
          {part("r", 2, 4, 10), 1, 1, {"/d", "/e"}},
          {part("r", 4, 4, 10), 1, 1, {"/i", "/j"}}},
         "3 files picked for one scan did not reach the program and are not scanned."},
        {"one file lost",
         {{part("r", 1, 2, 3), 1, 1, {"/a", "/b"}}},
         "1 file picked for one scan did not reach the program and is not scanned."},
        {"starts that told different counts: the largest",
         {{part("r", 1, 3, 4), 1, 1, {"/a"}}, {part("r", 2, 3, 6), 1, 1, {"/b", "/c"}}},
         "3 files picked for one scan did not reach the program and are not scanned."},
        {"starts of a module that did not say how many",
         {{part("r", 1, 2), 1, 1, {"/a"}}},
         "Some files picked for one scan did not reach the program and are not scanned."},
        {"a count below what came",
         {{part("r", 1, 2, 1), 1, 1, {"/a", "/b"}}},
         "Some files picked for one scan did not reach the program and are not scanned."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scan_parts_t parts;
        for (const piece_t& p : c.pieces)
            ASSERT_EQ(added_t::waiting, parts.add(p.part, p.piece, p.pieces, p.paths, epoch).added);
        const std::vector<scan_parts_t::cut_short_t> given = parts.expire(epoch + quiet, quiet);
        ASSERT_EQ(1u, given.size());
        EXPECT_EQ(c.text, given[0].text());
    }
}

// No more than max_waiting requests wait at once: the next one is scanned
// on its own rather than kept.
TEST(ScanParts, TooManyRequestsAtOnce) {
    scan_parts_t parts;
    for (size_t i = 0; i < scan_parts_t::max_waiting; ++i)
        ASSERT_EQ(added_t::waiting, parts.add(part("r" + std::to_string(i), 1, 2), 1, 1, {"/a"}, epoch).added);
    const scan_parts_t::outcome_t o = parts.add(part("extra", 1, 2), 1, 1, {"/z"}, epoch);
    EXPECT_EQ(added_t::alone, o.added);
    EXPECT_EQ(paths_t{"/z"}, o.paths);
    // A request already waiting still takes its parts.
    EXPECT_EQ(added_t::complete, parts.add(part("r0", 2, 2), 1, 1, {"/b"}, epoch).added);
}

} // namespace
