/*
 * Checks the conversions in pel_ipc_utils between words and the ipc enums: action words to
 * action_t and back to configuration words, action statuses to their terms and from report
 * phrases, threat kinds to names both ways, and threat kinds to the configured word and action in
 * both the main and the monitor configuration. Failures are checked through the text of the
 * pel_error_t they throw, as thrown_text reads it, and logging through log_capture. The last test
 * pins the token layout of a default file_result_t written to a boost text archive.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_oarchive.hpp>

#include "base/pel_error.h"
#include "conf/pel_conf.h"
#include "monitor/warlin_conf.h"
#include "log_capture.h"
#include "threats/file_result.h"
#include "threats/file_result_serialization.h"
#include "threats/pel_ipc_utils.h"
#include "threats/threat_signal_args.h"

using namespace kavex::ipc;
using namespace pel_ipc_utils;

namespace {

// Only pel_error_t is caught; any other exception escapes and fails the test. When nothing is
// thrown, "(nothing thrown)" makes the failure show as a mismatched text.
template <class F>
std::string thrown_text(F f) {
    try {
        f();
    } catch (const pel::pel_error_t& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

} // namespace

// Letter case is ignored; "delete", "truncate" and "remove" all give action_truncate, "quarantine"
// gives action_move and "report" gives action_pass.
TEST(ActionWords, EveryWordInAnyCase) {
    const struct {
        const char* word;
        action_t action;
    } cases[] = {
        {"report", action_pass},       {"REPORT", action_pass},     {"Report", action_pass},
        {"pass", action_pass},         {"PaSs", action_pass},       {"move", action_move},
        {"MOVE", action_move},         {"quarantine", action_move}, {"Quarantine", action_move},
        {"delete", action_truncate},   {"DELETE", action_truncate}, {"truncate", action_truncate},
        {"Truncate", action_truncate}, {"remove", action_truncate}, {"REMOVE", action_truncate},
        {"cure", action_cure},         {"CURE", action_cure},       {"Cure", action_cure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.action, get_ipc_action_from_action_name(c.word)) << c.word;

    // A trailing blank and an accented letter are neither trimmed nor folded; the error text puts
    // the word right after the colon with no space.
    for (const char* word : {"ignore", "", "cure ", "curé"})
        EXPECT_EQ(std::string("unknown action name:") + word,
                  thrown_text([&] { get_ipc_action_from_action_name(word); }));
}

TEST(ActionWords, ActionsToConfigurationWords) {
    const std::vector<std::string> words = {"pass", "report", "move", "truncate", "cure"};
    // The words are indexed by enum value, so their order must follow it: pass 0, report 1, move
    // 2, truncate 3, cure 4; action_t(5) throws, so action_max is 4.
    for (int a = 0; a <= action_max; ++a)
        EXPECT_EQ(words[a], get_action_config_name_from_ipc_action_type(action_t(a)));
    EXPECT_EQ("unknown ipc action:5", thrown_text([] { get_action_config_name_from_ipc_action_type(action_t(5)); }));
    // Values below the range are refused too, and the number is printed signed.
    EXPECT_EQ("unknown ipc action:-1", thrown_text([] { get_action_config_name_from_ipc_action_type(action_t(-1)); }));
    // Every configuration word reads back as the action it was written for,
    // except "report", which leaves the file alone as "pass" does.
    for (int a = 0; a <= action_max; ++a)
        EXPECT_EQ(a == action_report ? action_pass : action_t(a),
                  get_ipc_action_from_action_name(get_action_config_name_from_ipc_action_type(action_t(a))));
}

TEST(ActionStatus, Terms) {
    const std::vector<std::string> terms = {"nothing", "error",   "incurable", "postponed", "ignored",
                                            "moved",   "removed", "cured",     "curing",    "restored"};
    // Ten terms, indexed 0 to 9; action_status_t(10) is the first value refused.
    for (int s = 0; s <= action_status_max; ++s)
        EXPECT_EQ(terms[s], get_action_status_name_from_action_status(action_status_t(s)));
    EXPECT_EQ("unknown action status:10",
              thrown_text([] { get_action_status_name_from_action_status(action_status_t(10)); }));
    // Only statuses 5, 6 and 7 (moved, removed, cured) count as neutralized.
    for (int s = 0; s <= action_status_max; ++s)
        EXPECT_EQ(s >= 5 && s <= 7, is_neutralized(action_status_t(s))) << s;
}

TEST(ActionStatus, FromReportPhrases) {
    const struct {
        const char* phrase;
        action_status_t status;
    } cases[] = {
        {"write error", action_status_error},   {"-Write Error!", action_status_error},
        {"cured", action_status_cured},         {"CURED!", action_status_cured},
        {" cured ", action_status_cured},       {"deleted", action_status_removed},
        {"Deleted!", action_status_removed},    {"eradicated", action_status_removed},
        {"Eradicated!", action_status_removed}, {"-removed-", action_status_removed},
        {"moved", action_status_moved},         {"- Moved!", action_status_moved},
        {"ignored", action_status_ignored},     {"!IGNORED!", action_status_ignored},
    };
    // Case, blanks and the marks '-' and '!' around a phrase are ignored; "deleted" and
    // "eradicated" both give action_status_removed. A phrase that matches logs nothing.
    for (const auto& c : cases) {
        kavex_test::log_capture log;
        EXPECT_EQ(c.status, get_action_status_from_report_action_description(c.phrase)) << c.phrase;
        EXPECT_TRUE(log.lines().empty()) << c.phrase;
    }
    // A trailing '.' is not stripped as '!' is, and "re-moved x" does not match "removed"; each
    // unknown phrase gives action_status_error and logs one LOG_ERR line naming it.
    for (const char* unknown : {"cured.", "", "renamed", "re-moved x"}) {
        kavex_test::log_capture log;
        EXPECT_EQ(action_status_error, get_action_status_from_report_action_description(unknown)) << unknown;
        EXPECT_TRUE(log.has(LOG_ERR, std::string("cannot get action status from report action status:") + unknown));
    }
}

TEST(ThreatNames, BothWays) {
    const std::vector<std::string> names = {"clean",  "infected", "incurable", "modification", "suspicious", "adware",
                                            "dialer", "joke",     "riskware",  "hacktool",     "archive"};
    // Names run 0 to 10, so threat_status_max is 10; get_threat_type is case-sensitive, as the
    // refusal of "Infected" below shows.
    for (int t = 0; t <= threat_status_max; ++t) {
        EXPECT_EQ(names[t], get_threat_name(threat_status_t(t)));
        EXPECT_EQ(threat_status_t(t), get_threat_type(names[t]));
    }
    EXPECT_EQ("unknown threat type:11", thrown_text([] { get_threat_name(threat_status_t(11)); }));
    EXPECT_EQ("unknown threat name:Infected", thrown_text([] { get_threat_type("Infected"); }));
    EXPECT_EQ("unknown threat name:", thrown_text([] { get_threat_type(""); }));

    // Prefix ++ on threat_status_t moves t itself and returns the new value: threat_joke to
    // threat_riskware.
    threat_status_t t = threat_joke;
    EXPECT_EQ(threat_riskware, ++t);
    EXPECT_EQ(threat_riskware, t);
    // The struct wrappers keep the value they were built from.
    EXPECT_EQ(threat_hacktool, pel::threat_status_struct(threat_hacktool).value);
    EXPECT_EQ(action_cure, pel::action_struct(action_cure).value);
}

namespace {

// The keys in the order infected, incurable, suspicious, adware, dialers,
// jokes, riskware, hacktools, each given a word of its own.
void give_words(std::string* const (&keys)[8]) {
    const char* const words[] = {"Infected-word", "Incurable-word", "Suspicious-word", "Adware-word",
                                 "Dialers-word",  "Jokes-word",     "Riskware-word",   "Hacktools-word"};
    // Each key gets a different word, so a lookup reading the wrong key shows up as a wrong word.
    for (int i = 0; i < 8; ++i)
        *keys[i] = words[i];
}

// The word each threat kind 1 to 10 reads; modifications and archives share
// the incurable files' key.
const std::vector<std::string> expected_words = {
    "",           "Infected-word", "Incurable-word", "Incurable-word", "Suspicious-word", "Adware-word", "Dialers-word",
    "Jokes-word", "Riskware-word", "Hacktools-word", "Incurable-word"};

// Serves both configurations: name_for and action_for are the lookups, and the three references
// are the fields changed partway through.
template <class Name, class Action>
void check_keys(Name name_for, Action action_for, std::string& infected, std::string& incurable, std::string& jokes) {
    for (int t = 1; t <= threat_status_max; ++t)
        EXPECT_EQ(expected_words[t], name_for(threat_status_t(t))) << t;

    // Clean (0), one past the end (11) and a negative kind all throw, quoting the number, and log
    // the same text as a warning.
    for (int t : {0, 11, -3}) {
        kavex_test::log_capture log;
        const std::string text = "unknown virus type:'" + std::to_string(t) + "'";
        EXPECT_EQ(text, thrown_text([&] { name_for(threat_status_t(t)); }));
        EXPECT_TRUE(log.has(LOG_WARNING, text));
    }

    // The incurable key set to "REPORT" makes archives and modifications pass, showing they read
    // that key and that the word's case does not matter.
    infected = "Quarantine";
    incurable = "REPORT";
    EXPECT_EQ(action_move, action_for(threat_infected));
    EXPECT_EQ(action_pass, action_for(threat_archive));
    EXPECT_EQ(action_pass, action_for(threat_modification));
    // A word that is no action is handed on by the name lookup but refused by the action lookup,
    // which quotes it.
    jokes = "Jokes-word";
    EXPECT_EQ("unknown action name:Jokes-word", thrown_text([&] { action_for(threat_joke); }));
}

} // namespace

TEST(ThreatKeys, MainConfiguration) {
    pel::pel_conf_t conf;
    // The fields are listed in the order give_words expects: infected, incurable, suspicious,
    // adware, dialers, jokes, riskware, hacktools.
    give_words({&conf.ScannerInfectedFiles, &conf.ScannerIncurableFiles, &conf.ScannerSuspiciousFiles,
                &conf.ScannerActionAdware, &conf.ScannerActionDialers, &conf.ScannerActionJokes,
                &conf.ScannerActionRiskware, &conf.ScannerActionHacktools});
    check_keys([&](threat_status_t t) { return get_action_name_for_virus_type_from_config(conf, t); },
               [&](threat_status_t t) { return get_ipc_action_for_virus_type_from_config(conf, t); },
               conf.ScannerInfectedFiles, conf.ScannerIncurableFiles, conf.ScannerActionJokes);
}

TEST(ThreatKeys, MonitorConfiguration) {
    pel::warlin_conf_t conf;
    // The monitor configuration names the same keys without the Scanner prefix.
    give_words({&conf.InfectedFiles, &conf.IncurableFiles, &conf.SuspiciousFiles, &conf.ActionAdware,
                &conf.ActionDialers, &conf.ActionJokes, &conf.ActionRiskware, &conf.ActionHacktools});
    check_keys([&](threat_status_t t) { return get_action_name_for_virus_type_from_warlin_config(conf, t); },
               [&](threat_status_t t) { return get_ipc_action_for_virus_type_from_warlin_config(conf, t); },
               conf.InfectedFiles, conf.IncurableFiles, conf.ActionJokes);
}

TEST(FileResult, ADefaultRecordIsWrittenAsEmptyAndZeros) {
    std::ostringstream os;
    {
        // Leaving the block ends the archive before os.str() is read.
        boost::archive::text_oarchive ar(os);
        const pel::file_result_t r;
        ar << r;
    }
    std::istringstream is(os.str());
    std::vector<std::string> tokens;
    // An empty string is written as its length 0 alone, so each string field is one "0" token.
    for (std::string t; is >> t;)
        tokens.push_back(t);
    // Header (3 tokens), the class's tracking and version, then the fields:
    // path length, source, report length, time, action status.
    ASSERT_EQ(10u, tokens.size()) << os.str();
    // 3 header tokens + tracking + version + 5 fields = 10, and every token after the header is
    // "0".
    EXPECT_EQ(std::vector<std::string>(tokens.begin() + 3, tokens.end()),
              std::vector<std::string>({"0", "0", "0", "0", "0", "0", "0"}));
}
