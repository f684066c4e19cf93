// The report of the program run as root and its command line read back
// exactly what was written, times before 1970 with a fraction among them,
// and nothing else.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Each field of this identity sits at an edge the text forms must carry: the inode is the largest
// 64-bit unsigned value, and both times fall before 1970 with a fraction, so seconds are negative
// while nanoseconds stay a count from 0 up.
fileact::file_identity_t before_1970() {
    fileact::file_identity_t id;
    id.device = 2049;
    // All 20 digits must come back; the refusal table below shows that one more than this,
    // 18446744073709551616, is refused.
    id.inode = 18446744073709551615ull;
    id.size = 10;
    // The request line keeps this as "-12346" and "500000000": the sign sits on the seconds, and
    // the fraction is a separate count that "-0", a negative count and 1000000000 may not replace.
    id.mtime_seconds = -12346;
    id.mtime_nanoseconds = 500000000;
    // The birth is dropped from the report line but kept on the command line, where it is the
    // eighth and ninth identity number.
    id.born_seconds = -12400;
    id.born_nanoseconds = 7;
    return id;
}

// Names of the one shape the report accepts; the refusal table turns away a shorter one
// (".kavex-pel.abc"), a path ("../etc") and a name with a trailing word.
const std::string aside = ".kavex-pel.abcdefABCDEF";
const std::string aside_2 = ".kavex-pel.0123456789ab";

TEST(ActReport, ReadsBackWhatWasWritten) {
    // A report made of the single "done" line reads back as an outcome whose done holds an
    // identity.
    const fileact::act_report_t done = fileact::parse_report(fileact::report_line(before_1970()));
    ASSERT_TRUE(done.outcome && done.outcome->done);
    // The report names the file without its birth: it is only ever looked
    // for as the same file.
    EXPECT_TRUE(before_1970().same_content(*done.outcome->done));
    // A refusal carries the step and an error number; the table refuses a step it does not know, a
    // missing number, -1 and 4096.
    const fileact::act_report_t refused =
        fileact::parse_report(fileact::report_line(fileact::act_failure_t(fileact::act_step_t::walk, 40)));
    ASSERT_TRUE(refused.outcome);
    EXPECT_FALSE(refused.outcome->done);
    EXPECT_EQ(fileact::act_step_t::walk, refused.outcome->step);
    EXPECT_EQ(40, refused.outcome->error);
}

// Every name root's program made is in the report before the last line,
// and without the last line when it was ended in the middle.
TEST(ActReport, ReadsTheNamesMadeBeforeTheLastLine) {
    // The order is meaningful: a part or set line only names a name an earlier aside line told,
    // and set may come once.
    const std::string names = fileact::aside_line(aside) + fileact::aside_line(aside_2) +
                              fileact::made_line(before_1970()) + fileact::part_line(aside) +
                              fileact::set_line(aside_2);
    // With no last line the run counts as cut: there is no outcome, yet every name told so far is
    // read.
    const fileact::act_report_t cut = fileact::parse_report(names);
    EXPECT_FALSE(cut.outcome);
    EXPECT_EQ((std::vector<std::string>{aside, aside_2}), cut.names.asides);
    EXPECT_TRUE(cut.names.set);
    ASSERT_TRUE(cut.names.made);
    EXPECT_TRUE(before_1970().same_content(*cut.names.made));
    EXPECT_EQ(std::vector<std::string>{aside}, cut.names.parts);
    // The same names with the last line appended read as a whole run, and the names are kept
    // beside the outcome.
    const fileact::act_report_t whole = fileact::parse_report(names + fileact::report_line(before_1970()));
    ASSERT_TRUE(whole.outcome && whole.outcome->done);
    EXPECT_TRUE(whole.names.set);
}

TEST(ActReport, RefusesAnythingElse) {
    // Among these: no closing line feed, an empty line after the last, four or six numbers, a
    // leading zero, a double space, a capital letter, any line after the last, two made lines, and
    // an aside line without its line feed.
    for (const char* text :
         {"", "done 1 2 3 4 5", "done 1 2 3 4 5\n\n", "done 1 2 3 4\n", "done 1 2 3 4 5 6\n",
          "done 1 2 3 4 1000000000\n", "done 1 2 3 -0 5\n", "done 01 2 3 4 5\n", "done 1  2 3 4 5\n",
          "done -1 2 3 4 5\n", "done 18446744073709551616 2 3 4 5\n", "refused nothing 0\n", "refused changed -1\n",
          "refused changed 4096\n", "refused changed\n", "Done 1 2 3 4 5\n",
          // Names are private names of ours, told before the last line.
          "aside ../etc\n", "aside .kavex-pel.abc\n", "aside .kavex-pel.abcdefABCDEF x\n",
          "set .kavex-pel.abcdefABCDEF\n", "aside .kavex-pel.abcdefABCDEF\nset .kavex-pel.0123456789ab\n",
          "aside .kavex-pel.abcdefABCDEF\nset .kavex-pel.abcdefABCDEF\nset .kavex-pel.abcdefABCDEF\n",
          "made 1 2 3 4 5\nmade 1 2 3 4 5\n", "made 1 2 3 4\n", "part /tmp/x\n",
          "done 1 2 3 4 5\naside .kavex-pel.abcdefABCDEF\n", "done 1 2 3 4 5\ndone 1 2 3 4 5\n",
          "aside .kavex-pel.abcdefABCDEF"}) {
        // Names the text in any failure, since one loop checks them all.
        SCOPED_TRACE(text);
        EXPECT_THROW(fileact::parse_report(text), std::invalid_argument);
    }
}

TEST(ActRequest, TheCommandLineCarriesTheIdentityAsNumbers) {
    fileact::act_request_t request;
    request.kind = fileact::act_kind_t::move;
    request.report = "/home/u/.kavex/tmp/kavex-pel.abcdef";
    // Space, "$(x)", a line feed and quotes travel as one argument, unquoted, and come back byte
    // for byte.
    request.path = "/srv/a b/$(x)\n'f'";
    request.judged = before_1970();
    request.owner = fileact::file_owner_t{1000, 100};
    request.to_folder = "/home/u/.kavex/tmp";
    request.to_name = "kavex-pel-moved.abcdef";
    // The order is kind, report, path, the seven identity numbers, owner uid and gid, then the
    // folder and name a move needs.
    const std::vector<std::string> args = fileact::request_args(request);
    EXPECT_EQ(
        (std::vector<std::string>{"move", request.report, request.path, "2049", "18446744073709551615", "10", "-12346",
                                  "500000000", "-12400", "7", "1000", "100", request.to_folder, request.to_name}),
        args);
    const fileact::act_request_t again = fileact::parse_request(args);
    EXPECT_EQ(request.path, again.path);
    EXPECT_EQ(request.judged, again.judged);
    EXPECT_EQ(request.to_name, again.to_name);
}

TEST(ActRequest, RefusesABadCommandLine) {
    // Twelve arguments: kind, report, path, seven identity numbers (the birth's seconds may be
    // negative, here -6), uid and gid.
    const std::vector<std::string> good = {"remove", "/r", "/p", "1", "2", "3", "4", "5", "-6", "7", "1000", "100"};
    // Each entry here must be refused as "usage": too few or extra arguments, an owner out of
    // range (-1, 4294967295), an unknown kind, a bad number, a move name of "../x" or empty, a
    // give mode of 10000 or none, and a restore name of ".." or "a/b".
    const std::vector<std::vector<std::string>> table = {
        {},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6"},
        // The identity without its birth.
        {"remove", "/r", "/p", "1", "2", "3", "4", "5"},
        // No owner: whoever answers for root would not be told whose file.
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "7"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "-1", "100"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "4294967295"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "100", "extra"},
        {"erase", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "100"},
        {"remove", "/r", "/p", "x", "2", "3", "4", "5", "6", "7", "1000", "100"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "1000000000", "6", "7", "1000", "100"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "-0", "7", "1000", "100"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "1000000000", "1000", "100"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "-7", "1000", "100"},
        {"replace", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "100"},
        {"move", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "100", "/t", "../x"},
        {"move", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "100", "/t", ""},
        {"give", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "1000"},
        {"give", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "1000", "10000"},
        {"give", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "4294967295", "1000", "644"},
        {"give", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "-1", "1000", "644"},
        {"restore", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "/t", "n", "1000", "1000"},
        {"restore", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "/t", "..", "1000", "1000", "644"},
        {"restore", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "/t", "a/b", "1000", "1000", "644"},
        {"remove", "/r", "/p", "1", "2", "3", "4", "5", "6", "7", "1000", "100", "/t", ""},
    };
    // The good line parses without any refusal.
    EXPECT_EQ("none", refusal_of([&] { fileact::parse_request(good); }));
    // Lines that must round-trip exactly: modes are written in decimal, so 4095 is 07777 and 420
    // is 0644, gid 0 is allowed, and remove may carry a folder and name.
    for (const std::vector<std::string>& kept : {
             std::vector<std::string>{"give", "/r", "/p", "1", "2", "3", "4", "5", "-6", "7", "1000", "0", "4095"},
             std::vector<std::string>{"restore", "/r", "/p", "1", "2", "3", "4", "5", "-6", "7", "/t", "n", "1000", "0",
                                      "420"},
             std::vector<std::string>{"remove", "/r", "/p", "1", "2", "3", "4", "5", "-6", "7", "1000", "100", "/t",
                                      "b"},
         })
        EXPECT_EQ(kept, fileact::request_args(fileact::parse_request(kept)));
    // Prints the entry's size so a failure shows which one.
    for (const auto& args : table)
        EXPECT_EQ("usage", refusal_of([&] { fileact::parse_request(args); })) << args.size();
}

// What an earlier version recorded, without the owner, still reads.
TEST(ActRequest, AnEarlierVersionsCommandLineReadsWithoutItsOwner) {
    // A move in the earlier form: the folder and name follow the identity directly, with no uid
    // and gid.
    const std::vector<std::string> earlier = {"move", "/r", "/p", "1", "2", "3", "4", "5", "-6", "7", "/t", "n"};
    const fileact::act_request_t r = fileact::parse_request_without_owner(earlier);
    EXPECT_FALSE(r.owner);
    EXPECT_EQ("n", r.to_name);
    // The current parser takes only the newer form, so this twelve-argument move is refused there.
    EXPECT_EQ("usage", refusal_of([&] { fileact::parse_request(earlier); }));
}

} // namespace
