// The parts of a request that came in several starts, kept until the request
// is whole: which piece makes it whole, in which order its paths come out,
// what comes out alone, what a request that waits too long gives, and what
// the requests waiting may hold.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "scanner/scan_parts.h"

namespace {

using pel::scan_parts_t;
using added_t = scan_parts_t::added_t;
using paths_t = std::vector<std::string>;

// Every step's time is an offset in seconds from this default time point of the collector's clock,
// so only the distances between steps matter.
const scan_parts_t::clock_type::time_point epoch;
// The quiet bound passed to next_expiry and expire: a request whose last piece came at 30 s is
// given up on at 30 + 40 = 70 s.
const std::chrono::seconds quiet(40);

// The files count defaults to 0; the given-up test reads that as a request that never said how
// many files it holds, which gives the "Some files" wording.
pel::scan_part_t part(const std::string& id, unsigned number, unsigned count, unsigned files = 0) {
    pel::scan_part_t p;
    p.request = id;
    p.number = number;
    p.count = count;
    p.files = files;
    return p;
}

// Turns an outcome into a word, so that EXPECT_STREQ prints "waiting" or "alone" on a mismatch
// instead of an enum value; "?" covers a value outside the five cases.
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
    case added_t::refused:
        return "refused";
    }
    return "?";
}

// One piece heard `at` seconds in, and what the collector answers.
struct step_t {
    pel::scan_part_t part;
    // The piece's place within its part, counted from 1, and how many pieces that part has; the
    // cases also feed 0 and values past pieces.
    unsigned piece, pieces;
    paths_t paths;
    // Seconds after epoch at which the piece is heard.
    int at;
    // The expected answer, and then the paths expected back: empty while waiting, the whole
    // request in part then piece order when complete, or just this piece's paths when alone.
    added_t added;
    paths_t out;
};

TEST(ScanParts, APartMakesTheRequestWholeOnlyWithEveryPieceOfEveryPart) {
    // A default part, with no request id, stands for a request that came whole; the collector
    // answers alone and gives back its paths.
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
    // Each case gets a fresh collector, so no request waits over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scan_parts_t parts;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const step_t& s = c.steps[i];
            // Nested under the case's name, this makes a failure report both the case and its
            // 1-based step.
            SCOPED_TRACE("step " + std::to_string(i + 1));
            scan_parts_t::outcome_t o =
                parts.add(s.part, s.piece, s.pieces, s.paths, epoch + std::chrono::seconds(s.at));
            // Compared as words through name(), so the failure message is readable.
            EXPECT_STREQ(name(s.added), name(o.added));
            EXPECT_EQ(s.out, o.paths);
        }
        // What is still held once every step has run, for example "/a" when request "r" waits
        // while "s" completes.
        EXPECT_EQ(c.waiting, parts.waiting_paths());
        // empty() must agree with waiting_paths(): true only when no path waits.
        EXPECT_EQ(c.waiting.empty(), parts.empty());
    }
}

// A request that heard nothing new for the bound gives what came of it, and
// says how many parts did not come whole and how many files it holds; a piece that comes later is a
// request of its own. Each new piece moves the bound.
TEST(ScanParts, ARequestThatHearsNothingForTheBoundGivesWhatCame) {
    // The pieces below come at 0, 30 and 35 s, and the quiet bound is 40 s, so r's bound is 70 s
    // and s's is 75 s.
    scan_parts_t parts;
    // With nothing waiting there is no bound to report.
    EXPECT_FALSE(parts.next_expiry(quiet));
    parts.add(part("r", 1, 4), 1, 1, {"/a"}, epoch);
    // Piece 1 of 2 of part 3: this moves r's bound from 40 s to 70 s and leaves part 3 half come.
    parts.add(part("r", 3, 4), 1, 2, {"/c"}, epoch + std::chrono::seconds(30));
    parts.add(part("s", 1, 2), 1, 1, {"/x"}, epoch + std::chrono::seconds(35));
    ASSERT_TRUE(parts.next_expiry(quiet));
    // The earliest bound of all requests: min(30 + 40, 35 + 40) = 70.
    EXPECT_EQ(epoch + std::chrono::seconds(70), *parts.next_expiry(quiet));

    // One second short of r's bound, nothing is given up.
    EXPECT_TRUE(parts.expire(epoch + std::chrono::seconds(69), quiet).empty());
    std::vector<scan_parts_t::cut_short_t> given = parts.expire(epoch + std::chrono::seconds(70), quiet);
    ASSERT_EQ(1u, given.size());
    EXPECT_EQ((paths_t{"/a", "/c"}), given[0].paths);
    // Counts parts that are not whole: parts 2 and 4 are absent and part 3 lacks a piece, so 3 of
    // 4.
    EXPECT_EQ(3u, given[0].missing) << "parts 2 and 4 never came, part 3 came in half";
    EXPECT_EQ(4u, given[0].count);
    // files is 0 because no part gave a files count, so missing_files() below is false.
    EXPECT_EQ(0u, given[0].files) << "no part said";
    EXPECT_FALSE(given[0].missing_files());
    EXPECT_EQ(paths_t{"/x"}, parts.waiting_paths());

    // r was given up on, so its late part 2 is not kept for it; the piece is scanned alone.
    EXPECT_EQ(added_t::alone, parts.add(part("r", 2, 4), 1, 1, {"/b"}, epoch + std::chrono::seconds(71)).added);
    // s heard last at 35 s, so at 75 s it reaches its bound.
    given = parts.expire(epoch + std::chrono::seconds(75), quiet);
    ASSERT_EQ(1u, given.size());
    EXPECT_EQ(paths_t{"/x"}, given[0].paths);
    // s had part 1 of 2, so one part is missing.
    EXPECT_EQ(1u, given[0].missing);
    EXPECT_TRUE(parts.empty());
    // With s gone nothing waits, and there is no bound left.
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
    // In each case, pieces all come at epoch and the request stays incomplete. Expiring exactly
    // quiet later gives up that one request. Its text counts the files said, less the files that
    // came: 5 − 3 = 2, 10 − 7 = 3, 3 − 2 = 1 (singular wording), or, when the starts disagree, the
    // largest count: 6 − 3 = 3. A count of 0, or a count below what came (1 said, 2 came), gives
    // "Some files".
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
    // Fill the collector with max_waiting requests, each waiting on its second part.
    scan_parts_t parts;
    for (size_t i = 0; i < scan_parts_t::max_waiting; ++i)
        ASSERT_EQ(added_t::waiting, parts.add(part("r" + std::to_string(i), 1, 2), 1, 1, {"/a"}, epoch).added);
    // One more request finds no room: its piece is not kept but handed back as alone, so its paths
    // are still scanned.
    const scan_parts_t::outcome_t o = parts.add(part("extra", 1, 2), 1, 1, {"/z"}, epoch);
    EXPECT_EQ(added_t::alone, o.added);
    EXPECT_EQ(paths_t{"/z"}, o.paths);
    // A request already waiting still takes its parts.
    EXPECT_EQ(added_t::complete, parts.add(part("r0", 2, 2), 1, 1, {"/b"}, epoch).added);
}

// What waits is bounded per request and for all requests together, in paths
// and in bytes; a path a request holds already costs nothing and comes out
// once, in its first place. A piece that does not fit is refused whole, and
// its request waits on as for a piece that never came: given up on, it says
// how many files are not scanned.
TEST(ScanParts, WhatWaitsIsBoundedAndEachPathIsKeptOnce) {
    // The charge for one path in the byte limits: a fixed path_overhead plus its characters, so 2
    // * cost holds exactly two two-character paths.
    const std::size_t cost = scan_parts_t::path_overhead + 2; // of a path "/x"
    const auto limits = [](std::size_t request_paths, std::size_t request_bytes, std::size_t all_paths,
                           std::size_t all_bytes) {
        scan_parts_t::limits_t l;
        l.request_paths = request_paths;
        l.request_bytes = request_bytes;
        l.all_paths = all_paths;
        l.all_bytes = all_bytes;
        return l;
    };
    // A million stands in these cases for a limit that is never reached.
    const std::size_t lots = 1000 * 1000;
    struct bounded_step_t {
        step_t step;
        // How many files the outcome reports as refused for this step.
        std::size_t refused;
    };
    const struct {
        const char* what;
        scan_parts_t::limits_t limits;
        std::vector<bounded_step_t> steps;
        // The journal's words for each request given up on at the end.
        std::vector<std::string> given_up;
    } cases[] = {
        {"a path sent twice comes out once, in its first place",
         limits(lots, lots, lots, lots),
         {{{part("r", 1, 1), 1, 2, {"/a", "/b", "/a"}, 0, added_t::waiting, {}}, 0},
          {{part("r", 1, 1), 2, 2, {"/b", "/c"}, 0, added_t::complete, {"/a", "/b", "/c"}}, 0}},
         {}},
        {"a piece past the paths a request may hold is refused, and counted as lost once given up on",
         limits(3, lots, lots, lots),
         {{{part("r", 1, 1, 5), 1, 3, {"/a", "/b"}, 0, added_t::waiting, {}}, 0},
          {{part("r", 1, 1, 5), 2, 3, {"/c", "/d"}, 0, added_t::refused, {}}, 2},
          {{part("r", 1, 1, 5), 3, 3, {"/e"}, 0, added_t::waiting, {}}, 0}},
         {"2 files picked for one scan did not reach the program and are not scanned."}},
        {"paths held already cost nothing: their piece fits",
         limits(2, lots, lots, lots),
         {{{part("r", 1, 1), 1, 2, {"/a", "/b"}, 0, added_t::waiting, {}}, 0},
          {{part("r", 1, 1), 2, 2, {"/b", "/a", "/b"}, 0, added_t::complete, {"/a", "/b"}}, 0}},
         {}},
        {"a piece past the bytes a request may hold is refused",
         limits(lots, 2 * cost, lots, lots),
         {{{part("r", 1, 1), 1, 2, {"/a", "/b"}, 0, added_t::waiting, {}}, 0},
          {{part("r", 1, 1), 2, 2, {"/c"}, 0, added_t::refused, {}}, 1}},
         {"1 file picked for one scan did not reach the program and is not scanned."}},
        {"what all requests hold together is bounded too, the first piece of a new one included",
         limits(lots, lots, 2, lots),
         {{{part("r", 1, 2), 1, 1, {"/a", "/b"}, 0, added_t::waiting, {}}, 0},
          {{part("s", 1, 2, 4), 1, 1, {"/c"}, 0, added_t::refused, {}}, 1},
          {{part("r", 2, 2), 1, 1, {"/a"}, 0, added_t::complete, {"/a", "/b"}}, 0},
          // The room of the request that ended is free again.
          {{part("s", 2, 2, 4), 1, 1, {"/d", "/e"}, 0, added_t::waiting, {}}, 0}},
         {"2 files picked for one scan did not reach the program and are not scanned."}},
        {"and so are the bytes of all requests",
         limits(lots, lots, lots, 2 * cost),
         {{{part("r", 1, 2), 1, 1, {"/a"}, 0, added_t::waiting, {}}, 0},
          {{part("s", 1, 2), 1, 1, {"/b"}, 0, added_t::waiting, {}}, 0},
          {{part("t", 1, 2), 1, 1, {"/c"}, 0, added_t::refused, {}}, 1}},
         {"Some files picked for one scan did not reach the program and are not scanned.",
          "Some files picked for one scan did not reach the program and are not scanned.",
          "1 file picked for one scan did not reach the program and is not scanned."}},
        {"a refused piece sent again is refused again, and its files counted once",
         limits(1, lots, lots, lots),
         {{{part("r", 1, 1), 1, 2, {"/a"}, 0, added_t::waiting, {}}, 0},
          {{part("r", 1, 1), 2, 2, {"/b"}, 0, added_t::refused, {}}, 1},
          {{part("r", 1, 1), 2, 2, {"/b"}, 0, added_t::refused, {}}, 1}},
         {"1 file picked for one scan did not reach the program and is not scanned."}},
        {"a refused piece that fits once another request ended is kept",
         limits(lots, lots, 2, lots),
         {{{part("r", 1, 1), 1, 1, {"/a"}, 0, added_t::complete, {"/a"}}, 0},
          {{part("s", 1, 1), 1, 2, {"/b"}, 0, added_t::waiting, {}}, 0},
          {{part("t", 1, 2), 1, 1, {"/c", "/d"}, 0, added_t::refused, {}}, 2},
          {{part("s", 1, 1), 2, 2, {"/e"}, 0, added_t::complete, {"/b", "/e"}}, 0},
          {{part("t", 1, 2), 1, 1, {"/c", "/d"}, 0, added_t::waiting, {}}, 0},
          {{part("t", 2, 2), 1, 1, {"/f"}, 0, added_t::refused, {}}, 1}},
         {"1 file picked for one scan did not reach the program and is not scanned."}},
    };
    // Traced for the request-paths case: limit 3, with "/a" and "/b" held. Piece 2 would add "/c"
    // and "/d" for 4 > 3, so it is refused whole with 2 counted. Piece 3 adds "/e" for 3 and fits.
    // Given up on, 5 said less 3 came leaves 2. When no count was said, the expected texts count
    // the refused files instead: 1 for a piece refused twice. In the last case "t", whose first
    // piece was refused and then kept once "s" freed room, the text counts only the later "/f".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's limits replace the defaults for this collector.
        scan_parts_t parts(c.limits);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const step_t& s = c.steps[i].step;
            SCOPED_TRACE("step " + std::to_string(i + 1));
            scan_parts_t::outcome_t o =
                parts.add(s.part, s.piece, s.pieces, s.paths, epoch + std::chrono::seconds(s.at));
            EXPECT_STREQ(name(s.added), name(o.added));
            EXPECT_EQ(s.out, o.paths);
            // The refused count reaches the caller on every add, not only when the request is
            // given up.
            EXPECT_EQ(c.steps[i].refused, o.refused);
        }
        std::vector<std::string> texts;
        // Expiring quiet after epoch gives up every request still waiting, since all steps happen
        // at 0 s; each one's text is compared, in the order expire returns them.
        for (const scan_parts_t::cut_short_t& given : parts.expire(epoch + quiet, quiet))
            texts.push_back(given.text());
        EXPECT_EQ(c.given_up, texts);
    }
}

// The journal at the program's end names the first few paths waiting and
// says how many there are, without a copy of them all.
TEST(ScanParts, TheFirstPathsWaitingAndHowManyThereAre) {
    // Two requests hold 3 + 1 paths between them.
    scan_parts_t parts;
    parts.add(part("r", 1, 2), 1, 1, {"/a", "/b", "/c"}, epoch);
    parts.add(part("s", 1, 2), 1, 1, {"/d"}, epoch);
    std::size_t all = 0;
    // Only the first two paths are copied out, while all is set to the total of 4 across both
    // requests.
    EXPECT_EQ((paths_t{"/a", "/b"}), parts.first_waiting_paths(2, all));
    EXPECT_EQ(4u, all);
    // A limit above the total gives every waiting path: r's paths first, then s's.
    EXPECT_EQ((paths_t{"/a", "/b", "/c", "/d"}), parts.first_waiting_paths(10, all));
}

} // namespace
