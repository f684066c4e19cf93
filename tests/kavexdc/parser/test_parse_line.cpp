#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/report_endings.h"

using namespace kavex::parser;

namespace {

struct ending_row {
    const char* ending;
    int type;
    int group;
};

// The daemon's phrases in the order that decides ties.
const std::vector<ending_row> expected_endings = {
    {" - Ok", 1, 1},
    {" - skipped", 2, 2},
    {" - the size of the file is equal to zero, skipped", 3, 2},
    {" - is a socket, skipped", 4, 2},
    {" - is a link, skipped", 5, 2},
    {" - ignored because a link to scanned path", 6, 2},
    {" - ignored because of specified in the ExcludePaths option", 7, 2},
    {" - scanning of this object is aborted (Permission denied)", 8, 3},
    {" - scanning of this object is aborted", 9, 3},
    {" - write error!", 10, 3},
    {" - read error!", 11, 3},
    {" - cannot open file with error: ", 12, 3},
    {" - splitted file, skipped", 13, 3},
    {" - got too long pathname during expansion of the path", 14, 3},
    {" - file too large, skipped", 15, 3},
    {" - no memory", 16, 3},
    {" - not enough memory to extract!", 16, 3},
    {" - error read link", 17, 3},
    {" - cannot get file attributes with error: ", 18, 3},
    {" - header CRC error!", 19, 3},
    {" - decompression error!", 20, 3},
    {" - password protected, skipped", 21, 3},
    {" - nesting limit!", 22, 3},
    {" - archive", 23, 4},
    {" packed by ", 24, 4},
    {" - cured!", 25, 5},
    {" - deleted!", 26, 5},
    {" - eradicated!", 26, 5},
    {" - moved!", 27, 5},
    {" - ignored!", 28, 5},
    {" - incurable", 29, 5},
    {" probably infected with ", 30, 6},
    {" infected with modification of ", 31, 6},
    {" infected with ", 32, 6},
    {" immunized by ", 33, 6},
    {" contains an advertising software", 34, 6},
    {" contains a dialer program", 35, 6},
    {" contains a joke (hoax) program", 36, 6},
    {" contains a potentially dangerous software", 37, 6},
    {" contains an intrusion tool", 38, 6},
};

} // namespace

TEST(ReportEndings, TableInDecidingOrder) {
    const auto& table = report_endings();
    ASSERT_EQ(expected_endings.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(expected_endings[i].ending, table[i].ending) << "row " << i + 1;
        EXPECT_EQ(expected_endings[i].type, table[i].type) << "row " << i + 1;
    }
}

TEST(ReportEndings, GlobalTypeOfEveryType) {
    EXPECT_EQ(global_none, get_global_type(entry_none));
    for (const ending_row& row : expected_endings)
        EXPECT_EQ(row.group, get_global_type(static_cast<entry_type>(row.type))) << row.ending;
    EXPECT_THROW(get_global_type(static_cast<entry_type>(39)), std::out_of_range);
    EXPECT_THROW(get_global_type(static_cast<entry_type>(-1)), std::out_of_range);
}

// Every row, with a path in front and text after it: the row's own type,
// even where a longer phrase of another row starts at the same place.
TEST(ParseLine, EveryEndingOfTheTable) {
    for (const ending_row& row : expected_endings) {
        const std::string line = std::string("/home/u/f.bin") + row.ending + "TAIL";
        const boost::optional<entry_t> e = parse_line(line);
        if (row.type == entry_ok) {
            EXPECT_FALSE(e) << line;
            continue;
        }
        ASSERT_TRUE(e) << line;
        EXPECT_EQ(0u, e->level) << line;
        EXPECT_EQ("/home/u/f.bin", e->path) << line;
        EXPECT_EQ(row.type, e->type) << line;
        EXPECT_EQ(row.group, e->global_type) << line;
        EXPECT_EQ("TAIL", e->rest) << line;
    }
}

TEST(ParseLine, Lines) {
    struct line_case {
        const char* line;
        unsigned long level;
        const char* path;
        int type;
        int group;
        const char* rest;
    };
    const line_case cases[] = {
        {"/tmp/a.exe infected with EICAR Test File (NOT a Virus!)", 0, "/tmp/a.exe", 32, 6,
         "EICAR Test File (NOT a Virus!)"},
        {"/tmp/a.exe probably infected with X.Trojan.1", 0, "/tmp/a.exe", 30, 6, "X.Trojan.1"},
        {"/tmp/a.exe infected with modification of X.Trojan.1", 0, "/tmp/a.exe", 31, 6, "X.Trojan.1"},
        // The daemon's process tag goes, with the blanks after it.
        {"[12345]  /tmp/b.zip - archive ZIP", 0, "/tmp/b.zip", 23, 4, " ZIP"},
        {"[7]>/tmp/b.zip/c.exe - cured!", 1, "/tmp/b.zip/c.exe", 25, 5, ""},
        {">>/tmp/b.zip/c.rar/d.txt - read error!", 2, "/tmp/b.zip/c.rar/d.txt", 11, 3, ""},
        {">>>>>/x packed by UPX", 5, "/x", 24, 4, "UPX"},
        // A path that itself holds a phrase loses to the real ending.
        {"/data/x - archive/y.exe - cured!", 0, "/data/x - archive/y.exe", 25, 5, ""},
        {"/data/x infected with y/z.exe - Ok/w - deleted!", 0, "/data/x infected with y/z.exe - Ok/w", 26, 5, ""},
        // The last occurrence of the winning phrase splits the line.
        {"/a - archive - archive", 0, "/a - archive", 23, 4, ""},
        // " probably" one character after the start is still found...
        {"a probably infected with X", 0, "a", 30, 6, "X"},
        // ...but " infected with " must start after position 9.
        {"probably infected with X", 0, "probably", 32, 6, "X"},
        // An earlier " probably infected with " does not turn a later plain
        // infection into a probable one.
        {"/a probably infected with b infected with C", 0, "/a probably infected with b", 32, 6, "C"},
        {"/a probably infected with modification of C", 0, "/a probably", 31, 6, "C"},
        {"/t - cannot open file with error: Permission denied", 0, "/t", 12, 3, "Permission denied"},
        // A line of only '>' characters before the phrase has an empty path.
        {">> - archive", 2, "", 23, 4, ""},
    };
    for (const line_case& c : cases) {
        const boost::optional<entry_t> e = parse_line(c.line);
        ASSERT_TRUE(e) << c.line;
        EXPECT_EQ(c.level, e->level) << c.line;
        EXPECT_EQ(c.path, e->path) << c.line;
        EXPECT_EQ(c.type, e->type) << c.line;
        EXPECT_EQ(c.group, e->global_type) << c.line;
        EXPECT_EQ(c.rest, e->rest) << c.line;
    }
}

TEST(ParseLine, LinesWithoutEntry) {
    const char* lines[] = {
        "/tmp/c - Ok",
        "/tmp/c - Ok something",
        "[99] /tmp/c - Ok",
        // Position 0 never wins: there is no path in front.
        " - archive",
        " - archive ZIP",
        " infected with X",
        "",
        "[123]",
        "[123]    ",
        ">>>>",
        "/tmp/c",
        "/tmp/c -Ok",
        "/tmp/c - ok",
    };
    for (const char* line : lines)
        EXPECT_FALSE(parse_line(line)) << '"' << line << '"';
}

TEST(ClearKavexdPid, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"[12345]  /tmp/x", "/tmp/x"},
        {"[1]/tmp/x", "/tmp/x"},
        {"[1]", ""},
        {"[1]   ", ""},
        // Only spaces count as blanks here.
        {"[1]\t/tmp/x", "\t/tmp/x"},
        // The first ']' ends the tag.
        {"[1]] /tmp/x", "] /tmp/x"},
        {"[1 /tmp/x", "[1 /tmp/x"},
        {" [1] /tmp/x", " [1] /tmp/x"},
        {"/tmp/[1]x", "/tmp/[1]x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, clear_kavexd_pid(c.first)) << c.first;
}

namespace {

// A line says something of an object only when it names the object itself
// or a member of it.
TEST(ParseLine, ALineIsAboutItsObjectOrAMemberOfIt) {
    const std::string object = "/home/u/doc.zip";
    const struct row_t {
        const char* line;
        bool about;
    } rows[] = {
        {"/home/u/doc.zip infected with V", true},
        {">/home/u/doc.zip/inner.zip - archive ZIP", true},
        {">>/home/u/doc.zip/inner.zip/m.exe infected with V", true},
        {">/home/u/doc.zip//m.exe infected with V", true},
        {"[123]  /home/u/doc.zip infected with V", true},
        {"/home/u/doc.zip2 infected with V", false},
        {"/home/u/doc.zi infected with V", false},
        {"/home/u/other infected with V", false},
        {"/home/u/doc.zip - Ok - incurable", false},
        {"doc.zip infected with V", false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.line);
        const boost::optional<entry_t> entry = parse_line(row.line);
        ASSERT_TRUE(entry);
        EXPECT_EQ(row.about, is_about(*entry, object));
    }
    EXPECT_FALSE(is_about(*parse_line("/a infected with V"), ""));
}

} // namespace
