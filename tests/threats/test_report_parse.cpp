/*
 * Checks report::parse_report_line, which splits one scanner report line into nesting level, path,
 * matched phrase, action phrase, trailing text and a classification. It also checks
 * report::parse_report, which appends parsed lines to an entries vector. Single lines are checked
 * against a case table and against every row of the phrases() table, and lines with no phrase must
 * throw invalid_line. Whole reports are checked for the merging of consecutive lines about one
 * object, and for how an archive block, a bad line and an empty line are handled, with standard
 * error captured so the warning can be read.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "threats/report_parse.h"
#include "threats/report_phrases.h"

using namespace report;

namespace {

// Standard error while it lives.
class cerr_capture {
public:
    // old_ is initialised from text_'s buffer, which works only because text_ is declared first
    // and so already exists. cerr writes into the string until the destructor puts the saved
    // buffer back.
    cerr_capture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~cerr_capture() { std::cerr.rdbuf(old_); }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

} // namespace

TEST(ReportParse, Lines) {
    struct line_case {
        const char* line;
        std::size_t level;
        const char* path;
        const char* phrase;
        const char* action_phrase;
        const char* rest;
        entry_info_t info;
    };
    // Each '>' adds a level. Phrases of lines that report an action go to action_phrase and leave
    // phrase empty, and the other lines do the reverse. rest is whatever follows the phrase,
    // including a leading blank, as in " ZIP".
    const line_case cases[] = {
        {"/tmp/a.exe infected with EICAR", 0, "/tmp/a.exe", " infected with ", "", "EICAR",
         entry_info_t(entry_threat, entry_virus_infected)},
        {">>/z/b.exe - cured!", 2, "/z/b.exe", "", " - cured!", "", entry_info_t(entry_action, entry_action_cured)},
        {"/z/c - incurable", 0, "/z/c", "", " - incurable", "", entry_info_t(entry_error)},
        {"/z/d - eradicated!", 0, "/z/d", "", " - eradicated!", "", entry_info_t(entry_action, entry_action_deleted)},
        {"/z/e - write error!", 0, "/z/e", "", " - write error!", "",
         entry_info_t(entry_action, entry_action_write_error)},
        {"/z.zip - archive ZIP", 0, "/z.zip", " - archive", "", " ZIP", entry_info_t(entry_archive)},
        {">/z.zip/f packed by UPX", 1, "/z.zip/f", " packed by ", "", "UPX", entry_info_t(entry_archive)},
        {"/z/g - Ok", 0, "/z/g", " - Ok", "", "", entry_info_t(entry_clean)},
        {"/z/h - is a socket, skipped", 0, "/z/h", " - is a socket, skipped", "", "", entry_info_t(entry_skipped)},
        {"/z/i immunized by V", 0, "/z/i", " immunized by ", "", "V", entry_info_t(entry_threat, entry_virus_infected)},
        {"/z/j contains a dialer program", 0, "/z/j", " contains a dialer program", "", "",
         entry_info_t(entry_threat, entry_virus_dialer)},
        // The earliest phrase of the table wins, wherever it stands.
        {"/z/x - archive/k infected with V", 0, "/z/x - archive/k", " infected with ", "", "V",
         entry_info_t(entry_threat, entry_virus_infected)},
        // A longer phrase holding the first match is the one written.
        {"/z/l probably infected with V", 0, "/z/l", " probably infected with ", "", "V",
         entry_info_t(entry_threat, entry_virus_suspicious)},
        {"/z/m infected with modification of V", 0, "/z/m", " infected with modification of ", "", "V",
         entry_info_t(entry_threat, entry_virus_modification)},
        {"/z/n - scanning of this object is aborted (Permission denied)", 0, "/z/n",
         " - scanning of this object is aborted (Permission denied)", "", "", entry_info_t(entry_skipped)},
        {"/z/o - scanning of this object is aborted", 0, "/z/o", " - scanning of this object is aborted", "", "",
         entry_info_t(entry_error)},
        {"/z/p - ignored because is specified in the ExcludePaths option", 0, "/z/p",
         " - ignored because is specified in the ExcludePaths option", "", "", entry_info_t(entry_skipped)},
    };
    // The table shows that "incurable" is classified as an error and "immunized by" as an infected
    // threat. The aborted phrase counts as skipped with its "(Permission denied)" tail and as an
    // error without it.
    for (const line_case& c : cases) {
        const entry_t e = parse_report_line(c.line);
        EXPECT_EQ(c.level, e.level) << c.line;
        EXPECT_EQ(c.path, e.path) << c.line;
        EXPECT_EQ(c.phrase, e.phrase) << c.line;
        EXPECT_EQ(c.action_phrase, e.action_phrase) << c.line;
        EXPECT_EQ(c.rest, e.rest) << c.line;
        EXPECT_TRUE(c.info == e.info) << c.line;
    }
}

// Every phrase of the table classifies a line that carries it alone.
TEST(ReportParse, EveryPhrase) {
    for (const phrase_t& row : phrases()) {
        // Wrapping each phrase between "/f" and "R" shows it splits off cleanly: no earlier row of
        // the table matches inside that text.
        const entry_t e = parse_report_line("/f" + row.phrase + "R");
        EXPECT_EQ("/f", e.path) << row.phrase;
        // Rows flagged action_text land in action_phrase, and all other rows land in phrase.
        EXPECT_EQ(row.phrase, row.action_text ? e.action_phrase : e.phrase);
        EXPECT_EQ("R", e.rest) << row.phrase;
        EXPECT_TRUE(row.info == e.info) << row.phrase;
    }
}

TEST(ReportParse, LineWithoutPhrase) {
    // A bare path, an empty line, a lowercase "ok" and a missing blank before "Ok" all miss the
    // table, so matching is exact and case-sensitive.
    const char* lines[] = {"/tmp/x", "", "/tmp/x - ok", "/tmp/x -Ok"};
    for (const char* line : lines) {
        try {
            parse_report_line(line);
            ADD_FAILURE() << line;
        } catch (const invalid_line& e) {
            // The exception keeps the offending line so that callers can report it.
            EXPECT_EQ(line, e.line());
        }
    }
}

TEST(ReportParse, SameObjectLinesMerge) {
    std::vector<entry_t> entries;
    // Two consecutive lines for the same path become one entry. The phrase and rest come from the
    // threat line and the action phrase from the action line, and the info takes the action type
    // while keeping the virus type.
    parse_report(entries, "/tmp/v.exe infected with EICAR\n/tmp/v.exe - deleted!\n");
    ASSERT_EQ(1u, entries.size());
    const entry_t& e = entries[0];
    EXPECT_EQ("/tmp/v.exe", e.path);
    EXPECT_EQ(" infected with ", e.phrase);
    EXPECT_EQ(" - deleted!", e.action_phrase);
    EXPECT_EQ("EICAR", e.rest);
    EXPECT_EQ(entry_action, e.info.type);
    EXPECT_EQ(entry_action_deleted, e.info.action_type);
    EXPECT_EQ(entry_virus_infected, e.info.virus_type);
}

TEST(ReportParse, BlockOfAnArchive) {
    // parse_report appends, so the entry already in the vector stays untouched at index 0.
    std::vector<entry_t> entries(1);
    entries[0].path = "/earlier";
    cerr_capture err;
    parse_report(entries,
                 "/a.zip - archive ZIP\n"
                 ">/a.zip/b infected with V\n"
                 "garbage without a phrase\n"
                 ">/a.zip/c - Ok\n"
                 // The same path at another level is another object.
                 "/a.zip/c - Ok\n"
                 "\n"
                 "/after/the/empty/line - Ok\n");
    // Six report lines carry a path, yet only five entries exist even counting "/earlier". The
    // garbage line is logged and skipped while parsing goes on, and nothing after the empty line
    // is read, so the last entry is "/a.zip/c" at level 0.
    ASSERT_EQ(5u, entries.size());
    EXPECT_EQ("/earlier", entries[0].path);
    EXPECT_EQ("/a.zip", entries[1].path);
    EXPECT_EQ(1u, entries[2].level);
    EXPECT_EQ(1u, entries[3].level);
    EXPECT_EQ("/a.zip/c", entries[3].path);
    EXPECT_EQ(0u, entries[4].level);
    // The warning quotes the rejected line after ": invalid line:", which is how the test finds it
    // in the captured text.
    EXPECT_NE(std::string::npos, err.str().find(": invalid line:'garbage without a phrase'\n")) << err.str();
}
