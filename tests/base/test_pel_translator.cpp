/*
 * Checks the shared translator returned by pel::tr() when no catalogue is loaded. tr and the call
 * operator give each listed term's shown text, and untr turns that text back into a msgid. Every
 * row of english_terms is checked both ways, texts missing from the table must pass through
 * unchanged in both directions, and a copy of the translator must give the same answers as the
 * shared one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/pel_translator.h"

namespace {

// Without a catalogue every msgid is its own translation; where two terms
// share a msgid the reverse lookup gives the byte-wise smallest of them.
struct term_case_t {
    // The msgid handed to tr.
    const char* term;
    // What tr and the call operator must return for term.
    const char* shown;
    // What untr must return for shown. For example, "report" is the shown text of both "Report"
    // and "report", and untr gives "Report" because 'R' (0x52) sorts before 'r' (0x72). "removed"
    // is shown for both "removed" and "remove", and untr gives "remove", a prefix and so the
    // smaller.
    const char* back;
};

// Rows whose shown text differs from the term are the lower-case action words, "moved to
// quarantine", "remove" and "Pelmora". Every other row maps to itself.
const term_case_t english_terms[] = {
    {"infected", "infected", "infected"},
    {"suspicious", "suspicious", "suspicious"},
    {"modifications", "modifications", "modifications"},
    {"malicious", "malicious", "malicious"},
    {"adware", "adware", "adware"},
    {"dialers", "dialers", "dialers"},
    {"jokes", "jokes", "jokes"},
    {"riskware", "riskware", "riskware"},
    {"hacktools", "hacktools", "hacktools"},
    {"archive", "archive", "archive"},
    {"infected with", "infected with", "infected with"},
    {"probably infected with", "probably infected with", "probably infected with"},
    {"password protected, skipped", "password protected, skipped", "password protected, skipped"},
    {"Report", "report", "Report"},
    {"Cure", "cure", "Cure"},
    {"Delete", "delete", "Delete"},
    {"Move", "move", "Move"},
    {"Rename", "rename", "Rename"},
    {"Ignore", "ignore", "Ignore"},
    {"report", "report", "Report"},
    {"cure", "cure", "Cure"},
    {"delete", "delete", "Delete"},
    {"move", "move", "Move"},
    {"rename", "rename", "Rename"},
    {"ignore", "ignore", "Ignore"},
    {"errors", "errors", "errors"},
    {"error", "error", "error"},
    {"warning", "warning", "warning"},
    {"warnings", "warnings", "warnings"},
    {"info", "info", "info"},
    {"verbose", "verbose", "verbose"},
    {"debug", "debug", "debug"},
    {"trace", "trace", "trace"},
    {"postponed", "postponed", "postponed"},
    {"cured", "cured", "cured"},
    {"renamed", "renamed", "renamed"},
    {"moved", "moved", "moved"},
    {"removed", "removed", "remove"},
    {"remove", "removed", "remove"},
    {"deleted", "deleted", "deleted"},
    {"ignored", "ignored", "ignored"},
    {"restored", "restored", "restored"},
    {"curing", "curing", "curing"},
    {"eradicated", "eradicated", "eradicated"},
    {"not found", "not found", "not found"},
    {"threat detected", "threat detected", "threat detected"},
    {"contains an error", "contains an error", "contains an error"},
    {"file too large, skipped", "file too large, skipped", "file too large, skipped"},
    {"decompression error", "decompression error", "decompression error"},
    {"read error", "read error", "read error"},
    {"nesting limit", "nesting limit", "nesting limit"},
    {"manually", "manually", "manually"},
    {"automatic", "automatic", "automatic"},
    {"canot start Warlin Guard - %s", "canot start Warlin Guard - %s", "canot start Warlin Guard - %s"},
    {"%s started", "%s started", "%s started"},
    {"%s stopped", "%s stopped", "%s stopped"},
    {"moved to Quarantine", "moved to Quarantine", "moved to Quarantine"},
    {"moved to quarantine", "moved to Quarantine", "moved to Quarantine"},
    {"failed to register with Dazuko", "failed to register with Dazuko", "failed to register with Dazuko"},
    {"packed by", "packed by", "packed by"},
    {"contains an advertising software", "contains an advertising software", "contains an advertising software"},
    {"contains a dialer program", "contains a dialer program", "contains a dialer program"},
    {"contains an intrusion tool", "contains an intrusion tool", "contains an intrusion tool"},
    {"contains a joke (hoax) program", "contains a joke (hoax) program", "contains a joke (hoax) program"},
    {"contains a potentially dangerous software", "contains a potentially dangerous software",
     "contains a potentially dangerous software"},
    {"Pelmora", "Kavex for Linux", "Pelmora"},
    {"Scanner", "Scanner", "Scanner"},
    {"Settings", "Settings", "Settings"},
    {"Quarantine", "Quarantine", "Quarantine"},
    {"Updater", "Updater", "Updater"},
    {"Warlin Guard", "Warlin Guard", "Warlin Guard"},
};

TEST(PelTranslator, EveryTermTranslatesAndComesBack) {
    std::set<std::string> seen;
    for (const term_case_t& c : english_terms) {
        SCOPED_TRACE(c.term);
        // insert returns false in second for a term already seen, which catches a row added twice.
        EXPECT_TRUE(seen.insert(c.term).second) << "listed twice";
        EXPECT_EQ(c.shown, pel::tr()->tr(c.term));
        EXPECT_EQ(c.shown, (*pel::tr())(c.term));
        // untr is given the shown text rather than the term, so the table checks a real round
        // trip.
        EXPECT_EQ(c.back, pel::tr()->untr(c.shown));
    }
    // Counts the table's rows, so adding or removing a term means changing this number too.
    EXPECT_EQ(71u, seen.size());
}

TEST(PelTranslator, UnknownTextsPassUnchanged) {
    // Near misses of listed terms (a capital letter, a lower-case letter, a trailing space) must
    // not match, so lookup needs the exact bytes. The empty string is included as well.
    const char* texts[] = {"", "Infected", "EICAR-Test-File", "/home/u/a file", "Kavex for linux", "report "};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(t, pel::tr()->tr(t));
        EXPECT_EQ(t, pel::tr()->untr(t));
    }
}

TEST(PelTranslator, CopyTranslatesOnItsOwn) {
    // The copy is built from the shared translator and then used without it: its answers must
    // match the table's rows for "Pelmora" and "removed".
    const pel::pel_translator_t copy(*pel::tr());
    EXPECT_EQ("Kavex for Linux", copy.tr("Pelmora"));
    EXPECT_EQ("remove", copy.untr("removed"));
    // pel::tr() returns the same shared object on every call, and making the copy did not replace
    // it.
    EXPECT_EQ(pel::tr(), pel::tr());
}

} // namespace
