/*
 * Tests the text form of a quarantine entry's information file. info_file_line splits and formats
 * single key-value lines. make_info_file_text writes a whole status as lines, and
 * read_info_file_text reads such text back into a status. Writing gives fourteen fixed lines in
 * order, with arrival and taken_by_root lines after them only where they hold. On reading, a later
 * line replaces an earlier one. A missing or bad number throws and leaves the fields read before
 * its key, with read_in_part set, while an unreadable date only sets date_unknown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarantine/info_file_line.h"
#include "quarantine/info_file_text.h"

namespace {

// The struct that make_info_file_text writes and read_info_file_text fills. Each test starts from
// a default-constructed one, so any field the read never reaches keeps its default.
typedef pel::qu_file_t::qu_file_status_t status_t;

// The text written for the status set in WritesTheFourteenLinesInOrder, with unset fields as empty
// values or 0. Other tests read it, append lines to it or spoil one of its lines.
const char* const full_text =
    "time = 1700000000\n"
    "quarantine_name = /q/x.bin\n"
    "original_name = /srv/t/x.bin\n"
    "mode = 33188\n"
    "uid = 1000\n"
    "gid = 100\n"
    "virus_list = \n"
    "ext_virus_list = \n"
    "process = kavex-warlin\n"
    "p_uid = 0\n"
    "p_gid = 0\n"
    "type = \n"
    "state = \n"
    "report = \n";

TEST(InfoFileLine, SplitsKeyAndValueAtTheSeparatorRuns) {
    const struct {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"time = 5", "time", "5"},
        {"state = ", "state", ""},
        {"state =", "state", ""},
        {"report=a = b==\n", "report", "a = b"},
        {"process\t==  kavex-pel \t", "process", "kavex-pel"},
    };
    // Key and value are trimmed of blanks, tabs, '=' and the line feed at their ends, but an inner
    // '=' stays: "report=a = b==\n" gives key report and value "a = b".
    for (const auto& c : cases) {
        const auto pair = pel::info_file_line(c.line).str_pair();
        EXPECT_EQ(c.key, pair.first) << c.line;
        EXPECT_EQ(c.value, pair.second) << c.line;
    }
}

TEST(InfoFileLine, ALineWithoutSeparatorsIsReportedAndGivesNothing) {
    // A line without a separator does not throw. The parser prints to stderr and returns an empty
    // pair, and the message must begin with the prefix below, quoting the line.
    testing::internal::CaptureStderr();
    const auto pair = pel::info_file_line("garbage").str_pair();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pair.first.empty());
    EXPECT_TRUE(pair.second.empty());
    EXPECT_EQ(0u, err.find("EXCEPTION: parsing line 'garbage' - ")) << err;
}

TEST(InfoFileLine, FormatsEachValueKind) {
    EXPECT_EQ("time = -5\n", pel::info_file_line("time", int64_t(-5)).str());
    // uint32_t(-1) must print as the unsigned 4294967295, while the int64_t value keeps its minus
    // sign.
    EXPECT_EQ("mode = 4294967295\n", pel::info_file_line("mode", uint32_t(-1)).str());
    EXPECT_EQ("virus_list = a, b\n", pel::info_file_line("virus_list", std::vector<std::string>{"a", "b"}).str());
    // A pair with an empty second part still writes its colon.
    EXPECT_EQ("ext_virus_list = W:virus, Y:\n",
              pel::info_file_line("ext_virus_list", pel::info_file_line::pairs_t{{"W", "virus"}, {"Y", ""}}).str());
    // An empty value keeps the blank after '=', as every empty line of full_text does.
    EXPECT_EQ("state = \n", pel::info_file_line("state", "").str());
}

TEST(InfoFileText, WritesTheFourteenLinesInOrder) {
    status_t s;
    s.time = 1700000000;
    s.quarantine_name = "/q/x.bin";
    s.original_name = "/srv/t/x.bin";
    s.mode = 33188;
    s.uid = 1000;
    s.gid = 100;
    s.process = "kavex-warlin";
    EXPECT_EQ(full_text, pel::make_info_file_text(s));
}

// When the file reached the store: a line after the fourteen, written only
// where it is known, so that an entry of an older version or of another
// program reads and is written again as it was.
TEST(InfoFileText, TheArrivalFollowsTheFourteenLinesWhereItIsKnown) {
    // Arrival 0 stands for unknown: no arrival line is read and none is written, so in both cases
    // the text written equals the text read.
    const struct {
        const char* name;
        std::string text;
        int64_t arrival;
    } cases[] = {
        {"unknown", full_text, 0},
        {"known", std::string(full_text) + "arrival = 1703456789\n", 1703456789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status_t s;
        pel::read_info_file_text(c.text, s);
        EXPECT_EQ(c.arrival, s.arrival);
        EXPECT_EQ(1700000000, s.time);
        EXPECT_EQ(c.text, pel::make_info_file_text(s));
    }
}

TEST(InfoFileText, ABadArrivalThrowsAndLeavesEveryOtherFieldAsRead) {
    status_t s;
    // The appended virus_list line replaces the empty one. The unreadable arrival still lets every
    // other field be read; the throw comes with arrival left 0 and both date_unknown and
    // read_in_part set.
    EXPECT_THROW(pel::read_info_file_text(std::string(full_text) + "virus_list = EICAR\narrival = tomorrow\n", s),
                 std::runtime_error);
    EXPECT_EQ("/srv/t/x.bin", s.original_name);
    EXPECT_EQ("kavex-warlin", s.process);
    EXPECT_EQ(std::vector<std::string>{"EICAR"}, s.virus_list);
    EXPECT_EQ(0, s.arrival);
    EXPECT_TRUE(s.date_unknown);
    EXPECT_TRUE(s.read_in_part);
}

// Root's taking of the file from its place is one line more, written only
// where it holds; only "1" reads as it, and a record that stops at a bad
// number never has it.
TEST(InfoFileText, RootsTakingIsALineOfItsOwnWhereItHolds) {
    status_t s;
    s.time = 1700000000;
    s.quarantine_name = "/q/x.bin";
    s.original_name = "/srv/t/x.bin";
    s.mode = 33188;
    s.uid = 1000;
    s.gid = 100;
    s.process = "kavex-warlin";
    s.taken_by_root = true;
    // When set, taken_by_root adds its one line after the fourteen.
    EXPECT_EQ(std::string(full_text) + "taken_by_root = 1\n", pel::make_info_file_text(s));
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {std::string(full_text) + "taken_by_root = 1\n", true},
        {"taken_by_root = 1\n" + std::string(full_text), true},
        {full_text, false},
        {std::string(full_text) + "taken_by_root = 0\n", false},
        {std::string(full_text) + "taken_by_root = yes\n", false},
        {std::string(full_text) + "taken_by_root = 1\ntaken_by_root = \n", false},
    };
    // Position does not matter, since a first line works. Any value other than "1" reads false,
    // and a later empty line overrides an earlier "1".
    for (const auto& c : cases) {
        status_t back;
        pel::read_info_file_text(c.text, back);
        EXPECT_EQ(c.taken, back.taken_by_root) << c.text;
    }
    std::string stopped = std::string(full_text) + "taken_by_root = 1\n";
    // 12 is the length of "mode = 33188". The spoiled mode stops the read before taken_by_root,
    // although that line is valid.
    stopped.replace(stopped.find("mode = 33188"), 12, "mode = 12x");
    status_t back;
    EXPECT_THROW(pel::read_info_file_text(stopped, back), std::runtime_error);
    EXPECT_FALSE(back.taken_by_root);
}

TEST(InfoFileText, ReportEscapingAndItsKnownAsymmetry) {
    const struct {
        std::string report;
        std::string stored;
        std::string read_back;
    } cases[] = {
        {"a\\b\nc", "a\\\\b\\nc", "a\\b\nc"},
        {"a\\\nb", "a\\\\\\nb", "a\\\\nb"},
        {"line 1\nline 2\n", "line 1\\nline 2\\n", "line 1\nline 2\n"},
    };
    // Writing escapes a backslash as two backslashes and a line feed as backslash-n. In the second
    // case a backslash before a line feed is stored as three backslashes and an n, and it reads
    // back as two backslashes and an n.
    for (const auto& c : cases) {
        status_t s;
        s.report = c.report;
        const std::string text = pel::make_info_file_text(s);
        EXPECT_NE(std::string::npos, text.find("report = " + c.stored + "\n")) << c.stored;
        status_t back;
        pel::read_info_file_text(text, back);
        EXPECT_EQ(c.read_back, back.report);
    }
}

TEST(InfoFileText, ReadsTheListsIntoTokens) {
    status_t s;
    // Names split on commas, blanks, semicolons and bars. Each extended entry splits at its first
    // colon, and one without a colon gets an empty second part. These lines replace full_text's
    // empty lists.
    pel::read_info_file_text(std::string(full_text) + "virus_list = p, q;r|s\next_virus_list = W32.X:virus, Y\n", s);
    EXPECT_EQ((std::vector<std::string>{"p", "q", "r", "s"}), s.virus_list);
    EXPECT_EQ((pel::info_file_line::pairs_t{{"W32.X", "virus"}, {"Y", ""}}), s.ext_virus_list);
    EXPECT_EQ("kavex-warlin", s.process);
    EXPECT_EQ("", s.state);
}

TEST(InfoFileText, ListsReadAreTheListsWrittenAgain) {
    const struct {
        const char* lines;
        std::vector<std::string> names;
        pel::info_file_line::pairs_t pairs;
    } cases[] = {
        // A stray character before the "=" starts the value.
        {"virus_list ,=a  b;c|d\n", {"a", "b", "c", "d"}, {}},
        {"virus_list = x=, =y, ==\n", {"x", "y"}, {}},
        {"virus_list = in=side\n", {"in=side"}, {}},
        {"ext_virus_list = =W:virus, =, Z:a:b\x01process = kavex-warlin\n",
         {},
         {{"W", "virus"}, {"Z", "a:b\x01process"}, {"kavex-warlin", ""}}},
        {"ext_virus_list = Y:type=\n", {}, {{"Y", "type"}}},
    };
    // Whatever separator runs and stray '=' do to the tokens, writing the lists and reading them
    // again must give the same lists. An '=' at either end of a token is dropped, a token of '='
    // alone vanishes, and an inner '=' stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        status_t first;
        pel::read_info_file_text(std::string(full_text) + c.lines, first);
        EXPECT_EQ(c.names, first.virus_list);
        EXPECT_EQ(c.pairs, first.ext_virus_list);
        status_t second;
        pel::read_info_file_text(pel::make_info_file_text(first), second);
        EXPECT_EQ(first.virus_list, second.virus_list);
        EXPECT_EQ(first.ext_virus_list, second.ext_virus_list);
    }
}

TEST(InfoFileText, ALaterLineReplacesAnEarlierOne) {
    status_t s;
    // An empty line and a line of blanks are passed over without an error, and the original_name
    // line appended last wins.
    pel::read_info_file_text(std::string(full_text) + "\n   \noriginal_name = /other\n", s);
    EXPECT_EQ("/other", s.original_name);
}

TEST(InfoFileText, ABadNumberStopsAtItsKey) {
    const struct {
        const char* drop; // a line taken out or spoiled
        const char* with;
        bool names_read; // both names came from the text
        bool uid_read;
    } cases[] = {
        {"mode = 33188\n", "", true, false},
        {"mode = 33188\n", "mode = 12x\n", true, false},
        {"mode = 33188\n", "mode = -1\n", true, false},
        {"uid = 1000\n", "uid = 99999999999\n", true, false},
        {"p_uid = 0\n", "p_uid = \n", true, true},
    };
    // Keys are converted in a fixed order, not in line order. A missing or bad mode leaves uid at
    // 0 although its line is there, and a bad p_uid fails after uid is set. A negative mode and a
    // uid too large for its field count as bad, and the fields after the failing key stay empty.
    for (const auto& c : cases) {
        std::string text = full_text;
        // An empty `with` removes the line outright.
        text.replace(text.find(c.drop), std::string(c.drop).size(), c.with);
        status_t s;
        EXPECT_THROW(pel::read_info_file_text(text, s), std::runtime_error) << c.with;
        EXPECT_EQ(c.names_read ? "/srv/t/x.bin" : "", s.original_name) << c.with;
        EXPECT_EQ(c.uid_read ? 1000u : 0u, s.uid) << c.with;
        EXPECT_EQ("", s.state) << c.with;
        EXPECT_TRUE(s.virus_list.empty());
        EXPECT_TRUE(s.read_in_part) << c.with;
        // A bad number does not mark the date unknown, and time, which is read before it, is kept.
        EXPECT_FALSE(s.date_unknown) << c.with;
        EXPECT_EQ(1700000000, s.time) << c.with;
    }
}

// A date that cannot be read stops nothing, but a bad number after it still
// does; the error names the first line that could not be read.
TEST(InfoFileText, ABadDateAndABadNumberAfterIt) {
    std::string text = std::string(full_text) + "arrival = soon\n";
    // 17 and 10 are the lengths of the two lines replaced, and the arrival line appended is
    // unreadable too.
    text.replace(text.find("time = 1700000000"), 17, "time = x");
    text.replace(text.find("uid = 1000"), 10, "uid = 1.5");
    status_t s;
    try {
        pel::read_info_file_text(text, s);
        ADD_FAILURE() << "read whole";
    } catch (const std::runtime_error& e) {
        // The error must quote the bad uid line, although the time line is the earlier line that
        // could not be read.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("'uid = 1.5'")) << e.what();
    }
    // The bad time only sets date_unknown. mode, read before uid, is kept, while process and
    // arrival, after it, keep their defaults.
    EXPECT_TRUE(s.date_unknown);
    EXPECT_TRUE(s.read_in_part);
    EXPECT_EQ("/srv/t/x.bin", s.original_name);
    EXPECT_EQ(33188u, s.mode);
    EXPECT_EQ("", s.process);
    EXPECT_EQ(0, s.arrival);
}

} // namespace
