/*
 * Checks the pel report helpers that turn scanner report text into parser entries and map those
 * entries to threat types, configured actions, descriptions and icons. parse_report is fed raw
 * text, and its entries are compared by numeric type, nesting level, path and rest. The pass that
 * drops a trailing password entry, get_parser_threat_types and get_parser_settings are each driven
 * by tables of cases. get_description and get_entry_icon are checked over every entry type and a
 * few values outside the range. The numeric entry types used here match the description table in
 * EntryDescriptions: 23 is "archive", 21 "password protected", 32 "infected with" and 36 the joke
 * phrase.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf/pel_conf.h"
#include "desktop/pel_pictures.h"
#include "kavexdc/parser/choose_action.h"
#include "threats/report_helpers.h"

using kavex::conclusion::threat_type;
using kavex::parser::entry_t;
using kavex::parser::entry_type;

namespace {

// Builds an entry with no global kind and an empty rest, so cases that compare whole entries
// differ only in level, path and type.
entry_t entry(unsigned long level, const std::string& path, entry_type type) {
    return entry_t(level, path, type, kavex::parser::global_none, "");
}

// Reduces entries to their numeric types so that a whole parse can be checked with one vector
// comparison.
std::vector<int> types_of(const std::vector<entry_t>& entries) {
    std::vector<int> out;
    for (const entry_t& e : entries)
        out.push_back(e.type);
    return out;
}

} // namespace

TEST(ParseReport, LinesInOrderWithArchiveNesting) {
    const std::string report =
        "/home/u/a.zip - archive\n"
        ">/home/u/a.zip/b.tar - archive\n"
        ">>/home/u/a.zip/b.tar/c.exe infected with EICAR-Test-File\n"
        ">/home/u/a.zip/d.txt - Ok\n"
        "\n"
        "a line the parser does not know\n"
        ">/home/u/a.zip/e.com contains a joke (hoax) program Joke.X\n";
    // Of the seven lines, the "- Ok" line, the blank line and the unrecognised line give nothing,
    // which leaves the two archives, the infection and the joke. Each leading '>' adds one level,
    // so b.tar is at 1 and c.exe at 2, and rest holds the text after the phrase.
    const std::vector<entry_t> entries = pel::parse_report(report);
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ((std::vector<int>{23, 23, 32, 36}), types_of(entries));
    EXPECT_EQ((std::vector<unsigned long>{0, 1, 2, 1}),
              (std::vector<unsigned long>{entries[0].level, entries[1].level, entries[2].level, entries[3].level}));
    EXPECT_EQ("/home/u/a.zip/b.tar/c.exe", entries[2].path);
    EXPECT_EQ("EICAR-Test-File", entries[2].rest);
    // No final line feed: the last line counts all the same.
    EXPECT_EQ(1u, pel::parse_report("/x infected with V").size());
}

TEST(ParseReport, NothingToShow) {
    // Empty input, blank lines, a clean object and text with no known phrase all give no entry, so
    // an empty result does not mean the parse failed.
    for (const char* report : {"", "\n", "\n\n\n", "/x - Ok\n", "not a report line"})
        EXPECT_TRUE(pel::parse_report(report).empty()) << report;
}

TEST(ParseReport, APasswordProtectedArchiveIsShownOnce) {
    // The archive line and the password-protected line for the same path collapse to the archive
    // entry alone.
    EXPECT_EQ((std::vector<int>{23}),
              types_of(pel::parse_report("/a.zip - archive\n/a.zip - password protected, skipped\n")));
}

// Only the last entry can be removed, and only when it is a password entry (21) whose path and
// level match an archive entry (23) before it, as in the first three cases. A different path,
// level, first type or last type, a password entry that is not last, a single entry or an empty
// list leaves the vector as it was.
TEST(Fix57482, DropsOnlyTheMatchingTrailingPasswordEntry) {
    const struct {
        const char* what;
        std::vector<entry_t> entries;
        size_t kept;
    } cases[] = {
        {"the pair", {entry(0, "/a", entry_type(23)), entry(0, "/a", entry_type(21))}, 1},
        {"the pair around others",
         {entry(0, "/a", entry_type(23)), entry(1, "/a/x", entry_type(32)), entry(0, "/a", entry_type(21))},
         2},
        {"nested pair", {entry(2, "/a/b", entry_type(23)), entry(2, "/a/b", entry_type(21))}, 1},
        {"other paths", {entry(0, "/a", entry_type(23)), entry(0, "/b", entry_type(21))}, 2},
        {"other levels", {entry(0, "/a", entry_type(23)), entry(1, "/a", entry_type(21))}, 2},
        {"first not an archive", {entry(0, "/a", entry_type(24)), entry(0, "/a", entry_type(21))}, 2},
        {"last not password", {entry(0, "/a", entry_type(23)), entry(0, "/a", entry_type(20))}, 2},
        {"reversed", {entry(0, "/a", entry_type(21)), entry(0, "/a", entry_type(23))}, 2},
        {"password in the middle",
         {entry(0, "/a", entry_type(23)), entry(0, "/a", entry_type(21)), entry(1, "/a/x", entry_type(32))},
         3},
        {"one archive entry", {entry(0, "/a", entry_type(23))}, 1},
        {"one password entry", {entry(0, "/a", entry_type(21))}, 1},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<entry_t> entries = c.entries;
        pel::fix_57482(&entries);
        EXPECT_EQ(c.kept, entries.size()) << c.what;
        // Comparing against the start of the input shows the remaining entries are an unchanged
        // prefix, not a reordering.
        EXPECT_TRUE(std::equal(entries.begin(), entries.end(), c.entries.begin())) << c.what;
    }
}

TEST(ThreatTypes, OnePerThreatEntryInOrder) {
    const struct {
        std::vector<int> entry_types;
        std::vector<int> threats;
    } cases[] = {
        {{30}, {0}}, {{36, 32}, {6, 2}}, {{38}, {8}}, {{23, 32, 25, 32, 29, 31}, {2, 2, 1}}, {{1, 2, 21, 28, 29}, {}},
        {{}, {}},
    };
    // Entry types 30 to 38 map one to one onto threat types 0 to 8 in entry order, and every other
    // type is skipped. For example {23, 32, 25, 32, 29, 31} gives {2, 2, 1} because the archive,
    // cured and untitled entries add nothing.
    for (const auto& c : cases) {
        std::vector<entry_t> entries;
        for (int t : c.entry_types)
            entries.push_back(entry(0, "/x", entry_type(t)));
        std::vector<int> got;
        for (threat_type t : pel::get_parser_threat_types(entries))
            got.push_back(t);
        EXPECT_EQ(c.threats, got);
    }
    // The chooser takes the more important of a joke and an infection.
    kavex::conclusion::settings_t s;
    // Infection is set to cure and joke to remove. The joke entry comes first in the list, so the
    // result shows that the choice follows importance, not list order.
    s.threats[kavex::conclusion::threat_infected] = kavex::conclusion::action_cure;
    s.threats[kavex::conclusion::threat_joke] = kavex::conclusion::action_remove;
    EXPECT_EQ(kavex::conclusion::action_cure,
              kavex::conclusion::choose_action(
                  s, pel::get_parser_threat_types({entry(0, "/x", entry_type(36)), entry(0, "/x", entry_type(32))})));
}

TEST(ParserSettings, EveryActionWordFromTheConfiguration) {
    const struct {
        const char* word;
        kavex::conclusion::action_type action;
    } words[] = {
        {"report", kavex::conclusion::action_report},
        {"REPORT", kavex::conclusion::action_report},
        {"move", kavex::conclusion::action_move},
        {"Move", kavex::conclusion::action_move},
        {"delete", kavex::conclusion::action_remove},
        {"remove", kavex::conclusion::action_remove},
        {"Truncate", kavex::conclusion::action_remove},
        {"cure", kavex::conclusion::action_cure},
        {"CURE", kavex::conclusion::action_cure},
        {"ignore", kavex::conclusion::action_ignore},
        {"pass", kavex::conclusion::action_ignore},
        {"Pass", kavex::conclusion::action_ignore},
        // Not an action word: the threat is only reported.
        {"quarantine", kavex::conclusion::action_report},
        {"", kavex::conclusion::action_report},
    };
    // Word matching ignores case ("REPORT", "Move", "CURE"). Delete, remove and truncate all mean
    // remove, ignore and pass mean ignore, and any other word, even an empty one, falls back to
    // report.
    for (const auto& w : words) {
        pel::pel_conf_t conf;
        // All eight keys get the same word, so every threat slot and the incurable action must
        // come out as that word's action, whichever key feeds them.
        for (std::string* key : {&conf.ScannerSuspiciousFiles, &conf.ScannerIncurableFiles, &conf.ScannerInfectedFiles,
                                 &conf.ScannerActionAdware, &conf.ScannerActionDialers, &conf.ScannerActionJokes,
                                 &conf.ScannerActionRiskware, &conf.ScannerActionHacktools})
            *key = w.word;
        const kavex::conclusion::settings_t s = pel::get_parser_settings(conf);
        EXPECT_EQ(w.action, s.incurable) << w.word;
        // threat_immunized is the one slot that no key sets: it stays at report for every word.
        for (size_t t = 0; t < kavex::conclusion::threat_type_count; ++t)
            EXPECT_EQ(t == kavex::conclusion::threat_immunized ? kavex::conclusion::action_report : w.action,
                      s.threats[t])
                << w.word << " " << t;
    }
}

TEST(ParserSettings, EachThreatTypeReadsItsOwnKey) {
    pel::pel_conf_t conf;
    conf.ScannerSuspiciousFiles = "move";
    conf.ScannerIncurableFiles = "delete";
    conf.ScannerInfectedFiles = "cure";
    conf.ScannerActionAdware = "ignore";
    conf.ScannerActionDialers = "move";
    conf.ScannerActionJokes = "pass";
    conf.ScannerActionRiskware = "remove";
    conf.ScannerActionHacktools = "cure";
    const kavex::conclusion::settings_t s = pel::get_parser_settings(conf);
    using namespace kavex::conclusion;
    EXPECT_EQ(action_remove, s.incurable);
    // The vector comparison also fixes threats at nine slots. In threat order, the suspicious key
    // lands at 0 and the infected key at 2, immunized stays report at 3, and the adware, dialers,
    // jokes, riskware and hacktools keys fill 4 to 8.
    const std::vector<action_type> expected = {action_move, action_remove, action_cure,   action_report, action_ignore,
                                               action_move, action_ignore, action_remove, action_cure};
    EXPECT_EQ(expected, std::vector<action_type>(s.threats.begin(), s.threats.end()));
    // Read at each call, never cached.
    conf.ScannerInfectedFiles = "move";
    EXPECT_EQ(action_move, pel::get_parser_settings(conf).threats[threat_infected]);
}

TEST(EntryDescriptions, EveryEntryType) {
    const std::vector<std::string> texts = {
        "",
        "",
        "skipped",
        "empty file, skipped",
        "socket, skipped",
        "link, skipped",
        "recursive link, skipped",
        "specified in exclude paths",
        "permission denied",
        "scanning is aborted",
        "write error",
        "read error",
        "open error",
        "splitted file",
        "too long pathname",
        "file too large",
        "no memory",
        "error read link",
        " cannot get file attributes",
        "header CRC error",
        "decompression error",
        "password protected",
        "nesting limit",
        "archive",
        "packed by",
        "cured",
        "removed",
        "moved",
        "ignored",
        "",
        "probably infected with",
        "infected with modification of",
        "infected with",
        "immunized by",
        "contains an advertising software",
        "contains a dialer program",
        "contains a joke (hoax) program",
        "contains a potentially dangerous software",
        "contains an intrusion tool",
    };
    // Indexes 0 to 38 cover the whole range that has texts. Types 0, 1 and 29 inside it, and 39
    // and -1 outside it, give an empty string.
    ASSERT_EQ(39u, texts.size());
    for (int t = 0; t < 39; ++t)
        EXPECT_EQ(texts[t], pel::get_description(entry_type(t))) << t;
    EXPECT_EQ("", pel::get_description(entry_type(39)));
    EXPECT_EQ("", pel::get_description(entry_type(-1)));
}

TEST(EntryIcons, EveryEntryType) {
    // The loop runs one past each end of the range, which shows that unknown types get the plain
    // file icon.
    for (int t = -1; t <= 40; ++t) {
        GdkPixbuf* expected = pel_pictures::file_icon();
        if (t == 23 || t == 24)
            expected = pel_pictures::archive_icon();
        else if (t == 30)
            expected = pel_pictures::suspicious_icon();
        else if (t == 31 || t == 32)
            expected = pel_pictures::infections_icon();
        else if (t >= 33 && t <= 38)
            expected = pel_pictures::threats_icon();
        // A null expected icon would let the equality below pass without checking anything, so
        // each picture must have loaded.
        ASSERT_NE(nullptr, expected) << t;
        // Pointers are compared, so get_entry_icon must return the very pixbuf that the
        // pel_pictures accessors return.
        EXPECT_EQ(expected, pel::get_entry_icon(entry_type(t))) << t;
    }
}
