// What the daemon's answer to a cure makes of the file, from answers as the
// daemon gives them: only a threat or an incurable object the daemon named
// in its own lines, without the error or abort bit, makes it incurable, or
// cured when the code says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavexdc/daemon_result.h"
#include "scanner/pel_scanner_cure.h"

namespace {

// The object every answer is about; each daemon line is built from it.
const std::string path = "/home/u/doc.exe";
const std::string virus = "Test.Kavex.Virus";

TEST(CureVerdict, OnlyWhatTheDaemonNamedWithoutErrorOrAbortIsAVerdict) {
    // One answer per row: the daemon's code, the threat names it gave, its lines as suffixes of
    // the path, and the verdict and reason judge_cure_answer must reach.
    const struct row_t {
        const char* name;
        uint32_t code;
        // Threat names passed with the answer; a name alone, with no line naming the threat, gives
        // no verdict.
        std::vector<std::string> names;
        // After the path, each.
        std::vector<std::string> lines;
        // Under the threat bit 0x100001 the verdict is incurable only once a line names the threat
        // for the path or one of its members; ' - incurable' alone, ' - Ok - incurable', or lines
        // for '/home/u/doc.exe2' leave it not_cured.
        pel::cure_outcome_t::verdict_t verdict;
        // Empty for each row whose verdict is incurable, cured or clean; otherwise it names why no
        // verdict was drawn.
        std::string reason;
    } rows[] = {
        // No verdict: nothing named, or the daemon failed.
        {"the threat bit, no line",
         0x100001,
         {virus},
         {},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"the threat bit, no line and no name",
         0x100001,
         {},
         {},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"the suspicious bit, no line",
         0x100002,
         {"Test.Kavex.Suspect"},
         {},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"the threat bit, only '<path> - Ok'",
         0x100001,
         {virus},
         {" - Ok"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"the threat bit, an archive whose members are fine",
         0x100001,
         {virus},
         {" - archive ZIP", "/a.txt - Ok"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"an incurable line with the error bit",
         0x100011,
         {virus},
         {" infected with " + virus, " - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon reported an error"},
        {"an incurable line with the abort bit",
         0x100021,
         {virus},
         {" infected with " + virus, " - incurable"},
         pel::cure_outcome_t::not_cured,
         "scanning is aborted"},
        {"an incurable line alone with the error bit",
         0x100010,
         {},
         {" - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon reported an error"},
        {"a threat with the error bit",
         0x100011,
         {virus},
         {" infected with " + virus},
         pel::cure_outcome_t::not_cured,
         "the daemon reported an error"},
        {"the threat bit, '<path> - Ok' and '<path> - Ok - incurable'",
         0x100001,
         {virus},
         {" - Ok", " - Ok - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"named incurable, no threat named",
         0x100001,
         {virus},
         {" - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"a threat in another object, whose name begins with the path",
         0x100001,
         {virus},
         {"2 infected with " + virus, "2 - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"a cured code, only '<path> - Ok'",
         0x100101,
         {virus},
         {" - Ok"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"a cured code, a threat in another object, whose name begins with the path",
         0x100101,
         {virus},
         {"2 infected with " + virus, "2 - cured!"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        {"a cured code, no line", 0x100101, {virus}, {}, pel::cure_outcome_t::not_cured, "the daemon named no threat"},
        {"the other cured bit, an archive whose members are fine",
         0x180001,
         {virus},
         {" - archive ZIP", "/a.txt - Ok"},
         pel::cure_outcome_t::not_cured,
         "the daemon named no threat"},
        // Lines that call the object itself incurable, under either cured
        // bit: the answer says both.
        {"a cured code, the object named incurable",
         0x100101,
         {virus},
         {" infected with " + virus, " - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon's lines call it incurable"},
        {"the other cured bit alone, the object named incurable",
         0x80000,
         {virus},
         {" infected with " + virus, " - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon's lines call it incurable"},
        {"a code with a bit nobody knows",
         0x100401,
         {virus},
         {" infected with " + virus, " - incurable"},
         pel::cure_outcome_t::not_cured,
         "the daemon's answer is not known: 0x100401"},
        // Verdicts that stay.
        {"a threat named, no bits", 0x100001, {virus}, {" infected with " + virus}, pel::cure_outcome_t::incurable, ""},
        {"a threat named in an archive's member",
         0x100001,
         {virus},
         {" - archive ZIP", "/m.exe infected with " + virus},
         pel::cure_outcome_t::incurable,
         ""},
        {"a threat named in a member named after a double slash",
         0x100001,
         {virus},
         {"//m.exe infected with " + virus},
         pel::cure_outcome_t::incurable,
         ""},
        {"named incurable",
         0x100001,
         {virus},
         {" infected with " + virus, " - incurable"},
         pel::cure_outcome_t::incurable,
         ""},
        {"cured", 0x100101, {virus}, {" infected with " + virus, " - cured!"}, pel::cure_outcome_t::cured, ""},
        // An archive cured of a member it could not cure (dropped from it).
        {"cured, a member named incurable",
         0x100101,
         {virus},
         {" - archive ZIP", "/m.exe infected with " + virus, "/m.exe - incurable"},
         pel::cure_outcome_t::cured,
         ""},
        {"cured, a threat named in an archive's member",
         0x100101,
         {virus},
         {" - archive ZIP", "/m.exe infected with " + virus, "/m.exe - cured!"},
         pel::cure_outcome_t::cured,
         ""},
        {"clean", 0x100000, {}, {" - Ok"}, pel::cure_outcome_t::clean, ""},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> lines;
        for (const std::string& line : row.lines)
            lines.push_back((line[0] == '/' ? ">" + path : path) + line);
        // Only a cured verdict must come back with content.
        const bool cured = row.verdict == pel::cure_outcome_t::cured;
        // A cured code comes with the cured content, taken or not.
        const daemon_result_t answer(path, row.code, lines, row.names, (row.code & 0x80100) ? "cured content" : "");
        pel::cure_outcome_t outcome;
        outcome.path = path;
        // Fills the verdict, reason, lines and content of `outcome` from the answer.
        pel::judge_cure_answer(answer, outcome);
        EXPECT_EQ(row.verdict, outcome.verdict);
        // A reason such as 'the daemon's answer is not known: 0x100401' carries the code in hex.
        EXPECT_EQ(row.reason, outcome.reason);
        // Rows without lines leave the outcome's lines unchecked.
        if (!lines.empty()) {
            EXPECT_EQ(lines, outcome.lines);
        }
        if (cured) {
            // The answer's own content, not a copy of it.
            ASSERT_TRUE(outcome.content);
            // Compared by address, so the outcome holds the answer's own buffer and not a copy of
            // it.
            EXPECT_EQ(&answer.cured_buffer(), outcome.content.get());
        } else {
            // Answers with a cured bit but a verdict other than cured, such as 0x100101 with only
            // ' - Ok', still leave the outcome without content.
            EXPECT_FALSE(outcome.content);
        }
    }
}

} // namespace
